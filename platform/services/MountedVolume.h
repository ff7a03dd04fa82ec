#pragma once
// Mounted volumes, as the product asks about the one a disk image is attached as. "hdiutil
// attach" ends its report with "<device>\t<type>\t<mount point>"; the mount point's path can be
// renamed under the product by another process of the same user, so the product reaches the
// volume through its root folder held open and asks the system whether that folder really is
// the volume hdiutil reported. On a Mac the answer is statfs's: fstatfs on the folder names the
// reported device in f_mntfromname.
#include <sys/stat.h>

#include <string>

namespace macos {

// True when the folder open at rootFd is the root of the volume hdiutil reported attaching as
// device and type, and not the empty mount point folder as it was made before attaching
// (madeFolder, from lstat) nor anything put in its place.
bool isMountedVolumeRoot(int rootFd, const std::string& device, const std::string& type,
                         const struct stat& madeFolder);

// What "hdiutil detach" is given: the device where it names the volume wherever its mount point
// has been moved to, else the mount point.
std::string detachTarget(const std::string& device, const std::string& type,
                         const std::string& mountPoint);

// A path naming the folder open at folderFd in this process for the programs it starts (which
// may run with other rights) for as long as the descriptor stays open, whatever becomes of the
// folder's own path.
std::string heldFolderPath(int folderFd);

}  // namespace macos
