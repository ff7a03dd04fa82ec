#include "platform/services/MountedVolume.h"

#include <unistd.h>

#include "testbed/macos/AttachedVolume.h"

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
    // Another process reaches the folder through this process's descriptor, which no rename can
    // move.
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(folderFd);
}

}  // namespace macos
