/*
 * Attaches a squashfs image at a folder by trying a root loop mount, then squashfuse, then
 * extraction with unsquashfs. Detaching picks its method by the mount table's type or, for an
 * extraction, by a marker file. attachImage creates or checks the folder and refuses one already
 * mounted. detachImage also accepts a /dev path, in which case every loop mount of that device is
 * found through the mount table. Helper programs run with all three standard streams on /dev/null.
 */
#include "testbed/macos/hdiutil/ImageAttachment.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/posix/ChildProcess.h"
#include "platform/posix/UniqueFd.h"
#include "testbed/macos/hdiutil/MountTable.h"

namespace hdiutil {

namespace fs = std::filesystem;

namespace {

const char kSquashfsType[] = "squashfs";
const char kFuseType[] = "fuse.squashfuse";
const char kExtractedType[] = "extracted";

// Helper programs talk to people; hdiutil reports for them, so their chatter is dropped.
int runQuietly(std::vector<std::string> argv) {
    // An empty argv or program path gives -1, which callers treat like a failed run.
    if (argv.empty() || argv[0].empty()) return -1;
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix::ChildRequest request;
    request.argv = std::move(argv);
    request.stdinFd = devNull;
    request.stdoutFd = devNull;
    request.stderrFd = devNull;
    int status = posix::runChild(request);
    if (devNull >= 0) close(devNull);
    return status;
}

std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    // Gives empty when the path cannot be resolved, and errno is left from realpath for the
    // caller's message.
    return realpath(path.c_str(), buf) != nullptr ? std::string(buf) : "";
}

// An extraction is remembered beside its folder, naming the folder's inode, so that detaching
// removes files only from a folder that this program filled.
std::string extractionMarker(const std::string& dir) {
    fs::path p(dir);
    // For /mnt/img the marker is /mnt/.img.hdiutil-extracted, a sibling file, so it does not make
    // the folder itself non-empty.
    return (p.parent_path() / ("." + p.filename().string() + ".hdiutil-extracted")).string();
}

std::string inodeText(const std::string& dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return "";
    // Device and inode together, such as "2049:131", so a folder removed and remade at the same
    // path no longer matches.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool writeMarker(const std::string& dir) {
    std::string text = inodeText(dir) + "\n";
    int fd = open(extractionMarker(dir).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

bool markerNames(const std::string& dir) {
    int fd = open(extractionMarker(dir).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[128] = {};
    // The last byte stays zero; false comes back unless the text equals this folder's current
    // inode text plus a newline.
    ssize_t got = read(fd, buf, sizeof buf - 1);
    close(fd);
    return got > 0 && std::string(buf, size_t(got)) == inodeText(dir) + "\n";
}

// Empties the folder without following links out of it; the folder itself stays.
bool removeContents(const std::string& dir) {
    std::error_code ec;
    // A user's extracted folders may be read-only; open them up so their entries can go.
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // This first pass only adds owner permissions to real subfolders; links are not followed
        // into other places.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    bool ok = true;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code removeError;
        // One failed entry does not stop the others; ok records the failure, which the caller
        // reports as busy.
        fs::remove_all(it->path(), removeError);
        if (removeError) ok = false;
    }
    return ok && !ec;
}

bool isEmptyDirectory(const std::string& dir) {
    std::error_code ec;
    return fs::is_empty(dir, ec) && !ec;
}

bool mountedAs(const std::string& dir, const char* type, Attachment* attachment) {
    auto entry = mountAt(dir);
    // The mount table, not the helper's exit status alone, confirms which kind of mount is now at
    // dir.
    if (!entry || entry->type != type) return false;
    attachment->device = entry->source;
    attachment->type = entry->type;
    return true;
}

bool loopMount(const std::string& image, const std::string& dir, Attachment* attachment) {
    // Loop mounting needs root, so other users go straight on to squashfuse.
    if (geteuid() != 0) return false;
    return runQuietly({posix::systemProgramPath("mount"), "-t", "squashfs", "-o",
                       "loop,ro,nosuid,nodev", image, dir}) == 0 &&
           mountedAs(dir, kSquashfsType, attachment);
}

bool fuseMount(const std::string& image, const std::string& dir, Attachment* attachment) {
    // Without read-write access to /dev/fuse, squashfuse cannot mount, so extraction is tried
    // next.
    if (access("/dev/fuse", R_OK | W_OK) != 0) return false;
    return runQuietly({posix::systemProgramPath("squashfuse"), "-o", "ro", image, dir}) == 0 &&
           mountedAs(dir, kFuseType, attachment);
}

bool extract(const std::string& image, const std::string& dir, Attachment* attachment,
             std::string* error) {
    // Extraction needs an empty folder, so that emptying it on detach removes only what was
    // extracted.
    if (!isEmptyDirectory(dir)) {
        *error = "mount point is not empty";
        return false;
    }
    // The marker is written before extraction, so it exists for any later detach; its inode text
    // ties it to this folder.
    if (!writeMarker(dir)) {
        *error = "cannot record the attachment";
        return false;
    }
    if (runQuietly({posix::systemProgramPath("unsquashfs"), "-n", "-q", "-f", "-no-xattrs", "-d",
                    dir, image}) != 0) {
        // Partial output and the marker are removed, so a failed attach leaves the folder empty
        // and unmarked.
        removeContents(dir);
        unlink(extractionMarker(dir).c_str());
        *error = "image could not be read";
        return false;
    }
    attachment->device = "(extracted)";
    attachment->type = kExtractedType;
    return true;
}

// Unmounts every loop mount of the device, wherever it is now: each mount's folder is opened,
// checked to be that device's file system, and unmounted through the open folder, so that a
// path changed meanwhile can neither hide the mount nor lead to another one.
bool detachDevice(const std::string& device, std::string* error) {
    struct stat dev;
    // Only a block device can be the source of a loop mount; anything else is reported as an
    // unknown image.
    if (stat(device.c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode)) {
        *error = "No such disk image";
        return false;
    }
    bool detached = false;
    for (const MountEntry& entry : mountsOf(device)) {
        // Only kernel squashfs mounts are undone; other mounts of the same source are left alone.
        if (entry.type != kSquashfsType) continue;
        posix::UniqueFd root(
            open(entry.mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        // The opened root's st_dev must equal the device's st_rdev, so a path swapped since the
        // table was read is skipped.
        if (root.get() < 0 || fstat(root.get(), &st) != 0 || st.st_dev != dev.st_rdev) continue;
        const std::string self = "/proc/self/fd/" + std::to_string(root.get());
        // Lazily: the folder held open here is the last user, and lets go right after.
        if (umount2(self.c_str(), MNT_DETACH) != 0) {
            *error = "Resource busy";
            return false;
        }
        detached = true;
    }
    // A device with no matching squashfs mount is reported like an unknown one.
    if (!detached) *error = "No such disk image";
    return detached;
}

}  // namespace

bool attachImage(const std::string& image, const std::string& mountPoint, Attachment* attachment,
                 std::string* error) {
    struct stat st;
    // Any stat failure leads to mkdir, which creates the folder private to its owner; if that
    // fails too, mkdir's errno is reported.
    if (stat(mountPoint.c_str(), &st) != 0) {
        if (mkdir(mountPoint.c_str(), 0700) != 0) {
            *error = std::strerror(errno);
            return false;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        *error = "mount point is not a folder";
        return false;
    }
    std::string dir = resolved(mountPoint);
    // The check uses the resolved path because mountAt compares mount points exactly.
    if (dir.empty() || mountAt(dir)) {
        *error = dir.empty() ? std::strerror(errno) : "mount point is in use";
        return false;
    }
    // The ways are tried in order and the first success ends the chain; only extract writes error,
    // so a total failure reports extract's reason.
    std::string source = posix::absolutePath(image);
    return loopMount(source, dir, attachment) || fuseMount(source, dir, attachment) ||
           extract(source, dir, attachment, error);
}

bool detachImage(const std::string& mountPoint, std::string* error) {
    // Paths under /dev/ are taken as the device that attaching reported and are never resolved as
    // folders.
    if (mountPoint.rfind("/dev/", 0) == 0) return detachDevice(mountPoint, error);
    std::string dir = resolved(mountPoint);
    if (dir.empty()) {
        *error = std::strerror(errno);
        return false;
    }
    // A mount at the folder is undone with the tool that matches its type; any other mount type is
    // refused.
    if (auto entry = mountAt(dir)) {
        int status = -1;
        if (entry->type == kSquashfsType) {
            status = runQuietly({posix::systemProgramPath("umount"), dir});
        } else if (entry->type == kFuseType) {
            std::string fusermount = posix::systemProgramPath("fusermount3");
            // fusermount3 is preferred, and the older fusermount is used when it is not found.
            if (fusermount.empty()) fusermount = posix::systemProgramPath("fusermount");
            status = runQuietly({fusermount, "-u", dir});
        } else {
            *error = "not a disk image";
            return false;
        }
        if (status != 0) *error = "Resource busy";
        return status == 0;
    }
    // Without a mount, files are removed only when the marker names this very folder, so an
    // ordinary folder is never emptied.
    if (!markerNames(dir)) {
        *error = "No such disk image";
        return false;
    }
    if (!removeContents(dir)) {
        *error = "Resource busy";
        return false;
    }
    // The marker goes last, so a detach that fails partway can be tried again.
    unlink(extractionMarker(dir).c_str());
    return true;
}

}  // namespace hdiutil
