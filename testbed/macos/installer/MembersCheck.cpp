#include "testbed/macos/installer/MembersCheck.h"

#include <climits>
#include <map>
#include <set>

#include "testbed/macos/installer/TargetFolder.h"

namespace installer {

namespace {

using Path = std::vector<std::string>;

const char kOutside[] = "the package holds a path outside the target";
const char kLinkOutside[] = "the package holds a link outside the target";
const char kThroughLink[] = "the package would write through a link";
const char kLinkThroughLink[] = "the package holds a link through another link";
const char kTwice[] = "the package holds a path twice";
const char kNotAFolder[] = "the package needs a folder where a file is";
const char kFolderInTheWay[] = "the package holds a file where a folder is";
const char kTooLong[] = "the package holds a name too long for the file system";

bool namesFit(const Path& path) {
    for (const std::string& name : path) {
        if (name.size() > NAME_MAX) return false;
    }
    return true;
}

Path leading(const Path& path, size_t count) {
    return Path(path.begin(), path.begin() + long(count));
}

}  // namespace

std::string membersProblem(const std::vector<PackageMember>& members) {
    if (members.empty()) return "the package is empty";
    std::vector<Path> paths;
    std::set<Path> links;
    for (const PackageMember& member : members) {
        Path path;
        if (!splitMemberPath(member.name, &path)) return kOutside;
        if (!namesFit(path)) return kTooLong;
        if (member.kind == PackageMember::Other) {
            return "the package holds a member that is not a file";
        }
        if (path.empty() && member.kind != PackageMember::Folder) return kOutside;
        if (member.kind == PackageMember::SymbolicLink) links.insert(path);
        paths.push_back(path);
    }
    // Whether any leading part of `path` (the whole of it too, when `whole`) is a link.
    auto reachesALink = [&](const Path& path, bool whole) {
        for (size_t n = 1; n <= path.size(); ++n) {
            if (n == path.size() && !whole) break;
            if (links.count(leading(path, n))) return true;
        }
        return false;
    };
    // What each path holds once the members so far are written; folders on the way count as
    // folders.
    std::map<Path, PackageMember::Kind> placed;
    for (size_t i = 0; i < members.size(); ++i) {
        const PackageMember& member = members[i];
        const Path& path = paths[i];
        // Only a link may stand where a link of the package stands: anything else there, or
        // beneath it, would be written through it.
        if (reachesALink(path, member.kind != PackageMember::SymbolicLink)) return kThroughLink;
        for (size_t n = 1; n < path.size(); ++n) {
            const auto above = placed.emplace(leading(path, n), PackageMember::Folder).first;
            if (above->second != PackageMember::Folder) return kNotAFolder;
        }
        const auto there = placed.find(path);
        if (there != placed.end()) {
            // A folder may be named again; a file written twice would take another's place,
            // and a hard link to itself removes the file before it links.
            if (there->second != PackageMember::Folder) return kTwice;
            if (member.kind != PackageMember::Folder) return kFolderInTheWay;
        }
        placed[path] = member.kind;

        Path target;
        if (member.kind == PackageMember::SymbolicLink) {
            if (member.linkTarget.size() >= PATH_MAX) return kTooLong;
            if (!splitMemberPath(member.linkTarget, &target) || target.empty()) return kLinkOutside;
            if (!namesFit(target)) return kTooLong;
            Path resolved = leading(path, path.size() - 1);
            resolved.insert(resolved.end(), target.begin(), target.end());
            if (reachesALink(resolved, true)) return kLinkThroughLink;
        } else if (member.kind == PackageMember::HardLink) {
            if (!splitMemberPath(member.linkTarget, &target) || !namesFit(target)) {
                return kLinkOutside;
            }
            const auto source = placed.find(target);
            if (source == placed.end() || source->second != PackageMember::File || target == path) {
                return kLinkOutside;
            }
        }
    }
    return "";
}

}  // namespace installer
