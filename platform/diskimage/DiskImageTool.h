#pragma once
// Attaching a disk image with "hdiutil" for as long as an object lives. hdiutil runs without a
// shell, so no path can change the command. The mount point is a private folder "QM.XXXXXX" in
// TMPDIR (or /var/tmp when TMPDIR is not set), removed again after detaching.
//
// The mount point's path lies in a folder that another process of the same user can rename
// things in, so after attaching the image is reached only through its root folder opened once
// and checked to be the file system hdiutil attached, and detached by the device it reported.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/posix/UniqueFd.h"

namespace diskimage {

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

    // A path naming the file `relative` inside the attached image for any program this
    // process (or its children) starts while this object lives: the image's root as held open
    // here, then `relative`. "" when `relative` leads out of the image, passes through a
    // symbolic link, is not a plain file, or the image's root could not be made sure of.
    std::string memberPath(const std::string& relative) const;

private:
    bool openAttachedRoot(const struct stat& madeFolder);
    void rememberAttachment(const std::string& hdiutilOutput);

    int m_outputFd;
    std::string m_mountPoint;
    std::string m_warning;
    std::string m_device;  // what hdiutil reported attaching
    std::string m_volumeType;
    posix::UniqueFd m_root;    // the image's root folder, once made sure of
    dev_t m_folderDevice = 0;  // the mount point folder as made, before attaching
    ino_t m_folderInode = 0;
};

}  // namespace diskimage
