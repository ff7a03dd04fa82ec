/*
 * Mirrors a Mac plug-in folder as Linux entries. For each bundle that scanPluginFolder accepts, it
 * writes a copy of the bridge named after the bundle and, beside it, a symbolic link to the
 * bundle's absolute path. Entries that already match are kept; others are replaced through a
 * temporary name and a rename, so a reader sees either the old entry or the new one, never a
 * half-written one. Pairs for bundles no longer present are then removed, and the result lists
 * what was written, kept, removed and skipped.
 */
#include "testbed/bundles/LinuxPluginFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "testbed/bundles/PluginBundle.h"

namespace testbed {
namespace {

namespace fs = std::filesystem;

bool sameContents(const std::string& a, const std::string& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second) return false;
    std::error_code error;
    // Sizes are checked first: different sizes, or either size being unreadable, end the check
    // before any byte is read. A missing copy compares unequal, so it gets written.
    if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second));
}

// A temporary name in the same folder, so that the final rename replaces the entry at once.
std::string temporaryBeside(const std::string& path) {
    // For "/tmp/x/Foo.so" in process 4242 this gives "/tmp/x/Foo.so.new.4242", so two processes
    // exporting at once do not share a temporary.
    return path + ".new." + std::to_string(getpid());
}

bool copyInto(const std::string& source, const std::string& target, std::string& error) {
    const std::string temporary = temporaryBeside(target);
    std::error_code code;
    // copy_file without options fails on an existing file, so a temporary left over from an
    // earlier run is removed first.
    fs::remove(temporary, code);
    if (!fs::copy_file(source, temporary, code)) {
        error = "cannot copy " + source + " to " + temporary + ": " + code.message();
        return false;
    }
    fs::permissions(temporary, fs::perms(0755), code);
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + temporary + ": " + std::strerror(errno);
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

bool linkInto(const std::string& bundlePath, const std::string& link, std::string& error) {
    const std::string temporary = temporaryBeside(link);
    // symlink refuses a name that already exists, hence the unlink first; rename then replaces any
    // old link in one step.
    unlink(temporary.c_str());
    if (symlink(bundlePath.c_str(), temporary.c_str()) != 0 ||
        std::rename(temporary.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string linkTarget(const std::string& link) {
    std::error_code error;
    fs::path target = fs::read_symlink(link, error);
    // Returns empty for a missing entry or one that is not a link, which does not match the
    // bundle's path, so the link is rewritten.
    return error ? std::string() : target.string();
}

std::string entryNameOf(const BundleInfo& bundle) {
    // The bundle folder's name without its extension, so "Foo.plugin" gives "Foo".
    return fs::path(bundle.path).stem().string();
}

}  // namespace

PluginFolderExport exportPluginFolder(const std::string& macFolder, const std::string& linuxFolder,
                                      const std::string& bridgePath) {
    PluginFolderExport result;
    std::error_code code;
    if (!fs::is_directory(macFolder, code)) {
        result.error = "no Mac plug-in folder at " + macFolder;
        return result;
    }
    fs::create_directories(linuxFolder, code);
    if (!fs::is_directory(linuxFolder, code)) {
        result.error = "cannot make the folder " + linuxFolder;
        return result;
    }
    if (!fs::is_regular_file(bridgePath, code)) {
        result.error = "no bridge at " + bridgePath;
        return result;
    }

    std::set<std::string> current;
    const auto bundles =
        scanPluginFolder(macFolder, [&](const std::string& bundle, const std::string& reason) {
            result.skipped.push_back(bundle + ": " + reason);
        });
    for (const auto& bundle : bundles) {
        const std::string name = entryNameOf(bundle);
        const std::string bridgeCopy = linuxFolder + "/" + name + ".so";
        const std::string link = bridgeCopy + kBridgeBundleLinkSuffix;
        // The path is made absolute and normalized, so the link comparison below sees the same
        // text on every run, whatever form macFolder was given in.
        const std::string bundlePath = fs::absolute(bundle.path, code).lexically_normal().string();
        current.insert(name);

        const bool bridgeCurrent = sameContents(bridgePath, bridgeCopy);
        const bool linkCurrent = linkTarget(link) == bundlePath;
        if (bridgeCurrent && linkCurrent) {
            result.kept.push_back(name);
            continue;
        }
        // The link goes first: a browser that finds the new bridge must find its bundle too.
        std::string error;
        // The first failure stops the export with its message, and bundles handled before it stay
        // written.
        if ((!linkCurrent && !linkInto(bundlePath, link, error)) ||
            (!bridgeCurrent && !copyInto(bridgePath, bridgeCopy, error))) {
            result.error = error;
            return result;
        }
        result.written.push_back(name);
    }

    // Stale entries: only pairs this function made (a bridge copy with its link) are removed.
    const std::string suffix = std::string(".so") + kBridgeBundleLinkSuffix;
    // Names are collected first and removed after the walk, so the folder is not changed under its
    // iterator.
    std::vector<std::string> stale;
    for (fs::directory_iterator it(linuxFolder, code), end; !code && it != end;
         it.increment(code)) {
        const std::string file = it->path().filename().string();
        // An entry counts only if its name is longer than ".so" plus the suffix, ends with them,
        // and is a symbolic link.
        if (file.size() <= suffix.size() ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            !it->is_symlink(code)) {
            continue;
        }
        const std::string name = file.substr(0, file.size() - suffix.size());
        if (!current.count(name)) stale.push_back(name);
    }
    for (const auto& name : stale) {
        std::error_code ignored;
        fs::remove(linuxFolder + "/" + name + ".so", ignored);
        fs::remove(linuxFolder + "/" + name + suffix, ignored);
        // Removal errors are ignored, and the name is reported as removed either way.
        result.removed.push_back(name);
    }
    return result;
}

}  // namespace testbed
