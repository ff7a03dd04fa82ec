/*
 * Checks and writes package members beneath one root folder, opening each path one step at a time
 * from the root with O_NOFOLLOW, so no link on disk is followed. problemWith() inspects the disk
 * without changing it. place() repeats that check, then creates missing folders and the member,
 * recording each creation or replacement as a Change. A replaced entry is renamed to a hidden name
 * rather than removed, so undo() can reverse the Changes newest first and restore it, while
 * commit() deletes the hidden copies once everything is written. Paths are component lists from
 * splitMemberPath().
 */
#include "testbed/macos/installer/TargetFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace installer {

namespace {

const char kThroughLink[] = "the package would write through a link";
const char kLinkThroughLink[] = "the package holds a link through another link";
const char kNotAFolder[] = "the package needs a folder where a file is";
const char kFolderInTheWay[] = "the package holds a file where a folder is";
const char kWriteFailed[] = "the files of the package could not be written";

// O_NOFOLLOW with O_DIRECTORY makes a link at name fail to open instead of being followed; walk
// and linkTargetProblem rely on that to notice links.
int openFolderBeneath(int parent, const std::string& name) {
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// What is at `name` in `folder`, without following a link: 0 when nothing is.
mode_t typeAt(int folder, const std::string& name) {
    struct stat st;
    // Any stat failure, not only absence, reads as 0.
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return st.st_mode & S_IFMT;
}

std::vector<std::string> leading(const std::vector<std::string>& path, size_t count) {
    return std::vector<std::string>(path.begin(), path.begin() + long(count));
}

// Renames `name` in `folder` to a hidden name no entry has, and returns that name ("" when it
// could not be moved).
std::string moveAside(int folder, const char* name) {
    // The counter and the pid together give each call a new name; RENAME_NOREPLACE fails with
    // EEXIST on a taken name, so the next number is tried, up to 100 times.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside =
            ".qm-replaced." + std::to_string(getpid()) + "." + std::to_string(counter++);
        if (renameat2(folder, name, folder, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) return "";
    }
    return "";
}

}  // namespace

// Empty and repeated slashes and "." parts are dropped: "a//./b/" gives ["a","b"], and "." gives
// an empty list, the target itself. "", "/a" and "a/../b" are refused. The loop runs while start
// <= size, so a trailing slash yields an empty last part that is skipped.
bool splitMemberPath(const std::string& path, std::vector<std::string>* components) {
    components->clear();
    if (path.empty() || path[0] == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") components->push_back(part);
        start = end + 1;
    }
    return true;
}

// The root itself is opened without O_NOFOLLOW; only what lies beneath it is walked link-free.
TargetFolder::TargetFolder(const std::string& root)
    : m_root(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

// With made null, a missing folder stops the walk as Missing; with made set, it is created with
// mode 0755 and recorded. When a step cannot be opened, the entry's type decides: a link gives
// ThroughLink, another non-folder gives NotAFolder, and anything else gives Failed. *folder is set
// only on Reached.
TargetFolder::Walk TargetFolder::walk(const std::vector<std::string>& path, size_t count,
                                      posix::UniqueFd* folder, std::vector<Change>* made) const {
    // A duplicate, so that resetting current never closes m_root.
    posix::UniqueFd current(dup(m_root.get()));
    if (current.get() < 0) return Walk::Failed;
    for (size_t i = 0; i < count; ++i) {
        int next = openFolderBeneath(current.get(), path[i]);
        // EEXIST from mkdirat, a folder made meanwhile, is accepted, and the name is opened again
        // either way.
        if (next < 0 && errno == ENOENT) {
            if (made == nullptr) return Walk::Missing;
            if (mkdirat(current.get(), path[i].c_str(), 0755) == 0) {
                // For path a/b/c with count 2, where a exists and b does not, this records
                // MadeFolder ["a","b"].
                made->push_back({Change::MadeFolder, leading(path, i + 1), ""});
            } else if (errno != EEXIST) {
                return Walk::Failed;
            }
            next = openFolderBeneath(current.get(), path[i]);
        }
        if (next < 0) {
            const mode_t type = typeAt(current.get(), path[i]);
            if (type == S_IFLNK) return Walk::ThroughLink;
            return type != 0 && type != S_IFDIR ? Walk::NotAFolder : Walk::Failed;
        }
        current.reset(next);
    }
    folder->reset(current.release());
    return Walk::Reached;
}

// Follows the link's text from the folder the link will stand in. For text "x/y/z", if x is a
// folder and y is a link, it is refused; if y is a file or missing, the check stops there, since
// nothing beyond can be passed through.
std::string TargetFolder::linkTargetProblem(int linkFolder,
                                            const std::vector<std::string>& target) const {
    posix::UniqueFd current(dup(linkFolder));
    for (const std::string& part : target) {
        const mode_t type = typeAt(current.get(), part);
        if (type == S_IFLNK) return kLinkThroughLink;
        if (type != S_IFDIR) return "";  // nothing there yet, or a file: nothing to pass through
        current.reset(openFolderBeneath(current.get(), part));
        if (current.get() < 0) return kLinkThroughLink;  // swapped for a link just now
    }
    return "";
}

std::string TargetFolder::problemWith(const PackageMember& member,
                                      const std::vector<std::string>& path) const {
    // The root is already open, so it needs no check.
    if (path.empty()) return "";  // the target itself
    posix::UniqueFd folder;
    switch (walk(path, path.size() - 1, &folder)) {
        case Walk::Reached:
            break;
        case Walk::Missing:
            return "";  // made fresh by the package: no link can be in the way
        case Walk::ThroughLink:
            return kThroughLink;
        case Walk::NotAFolder:
            return kNotAFolder;
        case Walk::Failed:
            return kWriteFailed;
    }
    // A folder member may merge with an existing folder; a file or link may replace an existing
    // non-folder, which place() moves aside, but never a folder.
    const mode_t existing = typeAt(folder.get(), path.back());
    if (member.kind == PackageMember::Folder) {
        if (existing == S_IFLNK) return kThroughLink;
        if (existing != 0 && existing != S_IFDIR) return kNotAFolder;
        return "";
    }
    if (existing == S_IFDIR) return kFolderInTheWay;
    if (member.kind == PackageMember::SymbolicLink) {
        std::vector<std::string> target;
        splitMemberPath(member.linkTarget, &target);
        return linkTargetProblem(folder.get(), target);
    }
    return "";
}

std::string TargetFolder::place(const PackageMember& member, const std::vector<std::string>& path,
                                const std::function<bool(int)>& writeData,
                                std::vector<Change>* changes) const {
    if (path.empty()) return "";
    // Checked again right before writing, since the disk may have changed after check().
    std::string problem = problemWith(member, path);
    if (!problem.empty()) return problem;
    posix::UniqueFd folder;
    switch (walk(path, path.size() - 1, &folder, changes)) {
        case Walk::Reached:
            break;
        case Walk::ThroughLink:
            return kThroughLink;
        case Walk::NotAFolder:
            return kNotAFolder;
        // walk never returns Missing when given a change list, so it counts as a failure here.
        case Walk::Missing:
        case Walk::Failed:
            return kWriteFailed;
    }
    const char* name = path.back().c_str();
    const mode_t mode = member.mode & 0777;
    if (member.kind == PackageMember::Folder) {
        // An existing folder keeps its owner and mode.
        if (mkdirat(folder.get(), name, mode | 0700) == 0) {
            changes->push_back({Change::MadeFolder, path, ""});
        } else if (errno != EEXIST) {
            return kWriteFailed;
        }
        // Reopening with O_NOFOLLOW confirms a real folder now stands there, also when mkdirat
        // found the name taken.
        posix::UniqueFd made(openFolderBeneath(folder.get(), name));
        return made.get() >= 0 ? "" : kThroughLink;
    }
    // A file or link takes the place of what was there; it never writes through it. The old one
    // is moved aside until the whole package is written, so a failure can put it back.
    if (typeAt(folder.get(), name) != 0) {
        const std::string aside = moveAside(folder.get(), name);
        if (aside.empty()) return kWriteFailed;
        changes->push_back({Change::Replaced, path, aside});
    } else {
        // Recorded before the create, so a file whose data write fails is still removed by undo().
        changes->push_back({Change::Made, path, ""});
    }
    switch (member.kind) {
        case PackageMember::File: {
            posix::UniqueFd file(openat(
                folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            // fchmod sets the exact bits the umask may have cut: 0644 under umask 077 would
            // otherwise be 0600.
            if (file.get() < 0 || fchmod(file.get(), mode) != 0 || !writeData(file.get())) {
                return kWriteFailed;
            }
            // The result of close is checked, since a write error can first show there.
            return close(file.release()) == 0 ? "" : kWriteFailed;
        }
        case PackageMember::SymbolicLink:
            return symlinkat(member.linkTarget.c_str(), folder.get(), name) == 0 ? ""
                                                                                 : kWriteFailed;
        case PackageMember::HardLink: {
            std::vector<std::string> source;
            splitMemberPath(member.linkTarget, &source);
            posix::UniqueFd sourceFolder;
            // The source is walked from the root without creating anything, and must be a regular
            // file reached through real folders.
            if (source.empty() || walk(source, source.size() - 1, &sourceFolder) != Walk::Reached) {
                return kThroughLink;
            }
            if (typeAt(sourceFolder.get(), source.back()) != S_IFREG) return kThroughLink;
            return linkat(sourceFolder.get(), source.back().c_str(), folder.get(), name, 0) == 0
                       ? ""
                       : kWriteFailed;
        }
        default:
            return kWriteFailed;
    }
}

void TargetFolder::undo(const std::vector<Change>& changes) const {
    // Newest first, so a file inside a made folder is removed before that folder, which can only
    // be removed once empty. Failures are ignored so the rest is still restored.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        posix::UniqueFd folder;
        // If a parent cannot be reached any more, that change is skipped.
        if (walk(change->path, change->path.size() - 1, &folder) != Walk::Reached) continue;
        const char* name = change->path.back().c_str();
        switch (change->what) {
            case Change::Made:
                unlinkat(folder.get(), name, 0);
                break;
            case Change::MadeFolder:
                unlinkat(folder.get(), name, AT_REMOVEDIR);
                break;
            case Change::Replaced:
                unlinkat(folder.get(), name, 0);
                // The new entry is removed first, so the hidden old one can take its name back.
                renameat(folder.get(), change->aside.c_str(), folder.get(), name);
                break;
        }
    }
}

void TargetFolder::commit(const std::vector<Change>& changes) const {
    for (const Change& change : changes) {
        // Only replacements leave anything to clear; made entries stay.
        if (change.what != Change::Replaced) continue;
        posix::UniqueFd folder;
        if (walk(change.path, change.path.size() - 1, &folder) != Walk::Reached) continue;
        // Deletes the hidden old copy left by moveAside().
        unlinkat(folder.get(), change.aside.c_str(), 0);
    }
}

}  // namespace installer
