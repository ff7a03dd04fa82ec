#include "testbed/macos/AttachedVolume.h"

#include <sys/stat.h>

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
