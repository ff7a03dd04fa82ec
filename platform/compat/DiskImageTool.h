#pragma once
// Attaching and detaching disk images with "hdiutil", run without a shell so that no path can
// change the command, and the private mount-point folders they are attached at.
#include <string>

namespace compat {

// A new private (0700) folder "QM.XXXXXX" in TMPDIR, or in /var/tmp when TMPDIR is not set.
// "" when it cannot be made, TMPDIR too long for a 1024-byte path included.
std::string makeMountPoint();

// hdiutil's output goes to outputFd (-1: this process's standard output). Both answer the raw
// wait status of hdiutil (0 when it succeeded) or -1 when it could not be run.
// commandLine receives the command as a person would type it, for messages.
int attachDiskImage(const std::string& image, const std::string& mountPoint,
                    std::string* commandLine, int outputFd = -1);
int detachDiskImage(const std::string& mountPoint, int outputFd = -1);

// Removes the (empty) mount-point folder once the image is detached.
void removeMountPoint(const std::string& mountPoint);

}  // namespace compat
