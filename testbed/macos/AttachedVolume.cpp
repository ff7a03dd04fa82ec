#include "testbed/macos/AttachedVolume.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/services/MountedVolume.h"

namespace standin {

namespace {

const char kLoopMountType[] = "squashfs";
const char kExtractedType[] = "extracted";

}  // namespace

bool isAttachedVolume(int rootFd, const AttachedVolume& volume, const struct stat& madeFolder) {
    struct stat st;
    if (rootFd < 0 || fstat(rootFd, &st) != 0) return false;
    if (volume.type == kLoopMountType) {
        // A loop mount: its files carry the very device hdiutil attached.
        struct stat device;
        return stat(volume.device.c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
               st.st_dev == device.st_rdev;
    }
    if (volume.type == kExtractedType) {
        return st.st_dev == madeFolder.st_dev && st.st_ino == madeFolder.st_ino;
    }
    // A user's own mount: some other file system now sits on the folder that was made.
    return !volume.type.empty() && st.st_dev != madeFolder.st_dev;
}

bool detachesByDevice(const AttachedVolume& volume) {
    // A loop mount is detached by its device, wherever its folder has been moved to.
    return volume.type == kLoopMountType && !volume.device.empty();
}

}  // namespace standin

namespace macos {

bool isMountedVolumeRoot(int rootFd, const std::string& device, const std::string& type,
                         const struct stat& madeFolder) {
    return standin::isAttachedVolume(rootFd, {device, type}, madeFolder);
}

std::string detachTarget(const std::string& device, const std::string& type,
                         const std::string& mountPoint) {
    return standin::detachesByDevice({device, type}) ? device : mountPoint;
}

std::string heldFolderPath(int folderFd) {
    // Linux has no /dev/fd of its own for another process: it reaches the folder through this
    // process's descriptor, which no rename can move.
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(folderFd);
}

}  // namespace macos
