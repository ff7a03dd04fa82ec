#pragma once
// Attaching a squashfs image at a folder and detaching it again. As root the image is
// loop-mounted; as a user it is mounted with squashfuse; where neither is possible its files
// are extracted into the folder (and detaching removes them again).
#include <string>

namespace hdiutil {

struct Attachment {
    std::string device;  // what the mount table names as the source, or "(extracted)"
    std::string type;    // "squashfs", "fuse.squashfuse" or "extracted"
};

// mountPoint is made when it does not exist. On failure error says why.
bool attachImage(const std::string& image, const std::string& mountPoint, Attachment* attachment,
                 std::string* error);

// Undoes attachImage at mountPoint, or, given the device that attaching reported
// ("/dev/loop3"), wherever that device's mounts are now; refuses anything that is not an
// attached image.
bool detachImage(const std::string& mountPoint, std::string* error);

}  // namespace hdiutil
