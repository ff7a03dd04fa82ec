#pragma once
// The volume "hdiutil attach" reports, as the product makes sure of it before trusting what the
// disk image holds. hdiutil ends its report with "<device>\t<type>\t<mount point>"; the mount
// point's path can be renamed under the product by another process of the same user, so the
// volume is reached through its root folder held open, and detached by what names the volume
// itself.
#include <sys/stat.h>

#include <string>

namespace macos {

struct AttachedVolume {
    std::string device;  // the report's device ("/dev/disk2s1")
    std::string type;    // the report's type of the volume
};

// True when the folder open at rootFd is the volume hdiutil reported attaching, not the empty
// mount point folder as it was made before attaching (madeFolder) nor anything put in its place.
bool isAttachedVolume(int rootFd, const AttachedVolume& volume, const struct stat& madeFolder);

// What "hdiutil detach" is given: the device where it names the volume wherever its mount point
// has been moved to, else the mount point.
std::string detachTarget(const AttachedVolume& volume, const std::string& mountPoint);

// A path naming the folder open at folderFd in this process for the programs it starts (which
// may run with other rights) for as long as the descriptor stays open, whatever becomes of the
// folder's own path.
std::string heldFolderPath(int folderFd);

}  // namespace macos
