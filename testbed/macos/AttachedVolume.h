#pragma once
// How the hdiutil stand-in's attachments are told apart from an empty mount point folder. The
// stand-in attaches a squashfs image in one of three ways and names each in its report's type:
// "squashfs" a loop mount by root, "fuse.squashfuse" a user's own mount, "extracted" the image
// unpacked into the mount point folder where neither is allowed. A Mac needs none of this: its
// statfs names the device a volume is mounted from.
#include <sys/stat.h>

#include <string>

namespace standin {

struct AttachedVolume {
    std::string device;  // the report's device ("/dev/loop3")
    std::string type;    // the report's type of the volume
};

// True when the folder open at rootFd is the volume the stand-in reported attaching, not the
// empty mount point folder as it was made before attaching (madeFolder) nor anything put in its
// place.
bool isAttachedVolume(int rootFd, const AttachedVolume& volume, const struct stat& madeFolder);

// True when the stand-in detaches this volume by its device rather than by its mount point.
bool detachesByDevice(const AttachedVolume& volume);

}  // namespace standin
