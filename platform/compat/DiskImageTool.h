#pragma once
// Attaching a disk image with "hdiutil" for as long as an object lives. hdiutil runs without a
// shell, so no path can change the command. The mount point is a private folder "QM.XXXXXX" in
// TMPDIR (or /var/tmp when TMPDIR is not set), removed again after detaching.
#include <string>

namespace compat {

class AttachedDiskImage {
public:
    // hdiutil's own lines go to hdiutilOutputFd (-1: this process's standard output).
    explicit AttachedDiskImage(int hdiutilOutputFd = -1) : m_outputFd(hdiutilOutputFd) {}
    // Detaches; when that fails, writes "[Warning] umount error by hdiutil <status>" to
    // standard output.
    ~AttachedDiskImage();
    AttachedDiskImage(const AttachedDiskImage&) = delete;
    AttachedDiskImage& operator=(const AttachedDiskImage&) = delete;

    // False when the image could not be attached (a TMPDIR too long for a 1024-byte path
    // included): then "[Warning] mount error by hdiutil <status> : <command line>" is written to
    // standard output and kept in warning(). <status> is the raw wait status, -1 when hdiutil
    // was not run.
    bool attach(const std::string& image);

    const std::string& mountPoint() const { return m_mountPoint; }  // "" when not attached
    const std::string& warning() const { return m_warning; }

private:
    int m_outputFd;
    std::string m_mountPoint;
    std::string m_warning;
};

}  // namespace compat
