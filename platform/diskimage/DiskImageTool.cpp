/*
 * Attaches a disk image with hdiutil at a private mount folder and keeps a descriptor to the
 * attached volume's root, so members are reached through that held folder. attach comes first: it
 * records the made folder's device and inode, runs hdiutil while passing on and keeping its
 * output, parses the device and volume type, and keeps the root only when
 * macos::isMountedVolumeRoot confirms it. The destructor closes the root, detaches, and then
 * removes the folder.
 */
#include "platform/diskimage/DiskImageTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "common/PrivateTemp.h"
#include "common/Trace.h"
#include "platform/posix/ChildProcess.h"
#include "platform/posix/ContainedPath.h"
#include "platform/services/MountedVolume.h"
#include "platform/services/macpaths.h"

namespace diskimage {

namespace {

std::string makeMountPoint() {
    std::string mountPoint = privatetemp::makeFolder("QM.", privatetemp::kVarTmp);
    return mountPoint.empty() ? "" : posix::absolutePath(mountPoint);
}

std::string commandLineOf(const std::vector<std::string>& argv) {
    std::string line = "hdiutil";
    for (size_t i = 1; i < argv.size(); ++i) line += " " + argv[i];
    return line;
}

// O_NOFOLLOW and O_DIRECTORY make the open fail on a symbolic link or on anything that is not a
// folder.
int openFolder(int parent, const char* name) {
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A failed or zero-byte write drops the rest of the text.
        if (put <= 0) return;
        done += size_t(put);
    }
}

// Runs hdiutil with its output passed on to outputFd (-1: the trace, wherever it goes) and kept
// in *output as well, for what it reports attaching.
int runHdiutil(const std::vector<std::string>& argv, int outputFd, std::string* output) {
    Trace::flush();
    int pipeFds[2];
    if (posix::openCloseOnExecPipe(pipeFds) != 0) return -1;
    posix::UniqueFd readEnd(pipeFds[0]);
    posix::ChildRequest request;
    request.argv = argv;
    request.stdoutFd = pipeFds[1];
    pid_t pid = posix::startChild(request);
    // The parent closes its own write end, so the read loop sees end of file once the child's copy
    // closes.
    close(pipeFds[1]);
    if (pid < 0) return -1;
    // Straight to the descriptor, as hdiutil writes it; the trace was flushed above, so its
    // lines keep their place around hdiutil's.
    std::FILE* traceStream = Trace::destination();
    const int destination =
        outputFd >= 0 ? outputFd : (traceStream != nullptr ? fileno(traceStream) : -1);
    char buf[4096];
    for (;;) {
        ssize_t got = read(readEnd.get(), buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output->append(buf, size_t(got));
        if (destination >= 0) writeAll(destination, std::string(buf, size_t(got)));
    }
    return posix::waitChild(pid);
}

}  // namespace

bool AttachedDiskImage::attach(const std::string& image) {
    if (!m_mountPoint.empty()) return false;
    std::string mountPoint = makeMountPoint();
    struct stat madeFolder {};
    // The made folder's identity is taken before mounting; if it cannot be read, the mount point
    // is cleared and hdiutil does not run (status -1).
    if (!mountPoint.empty() && lstat(mountPoint.c_str(), &madeFolder) != 0) mountPoint.clear();
    std::vector<std::string> argv = {QM_PATH_HDIUTIL, "attach",      posix::absolutePath(image),
                                     "-readonly",     "-verbose",    "-verify",
                                     "-nobrowse",     "-mountpoint", mountPoint};
    std::string output;
    int status = mountPoint.empty() ? -1 : runHdiutil(argv, m_outputFd, &output);
    if (status != 0) {
        m_warning = "[Warning] mount error by hdiutil " + std::to_string(status) + " : " +
                    commandLineOf(argv) + "\n";
        trace("%s", m_warning.c_str());
        if (!mountPoint.empty()) rmdir(mountPoint.c_str());
        return false;
    }
    m_mountPoint = mountPoint;
    // A root that fails the check still counts as attached, but m_root stays closed, so memberPath
    // gives "".
    rememberAttachment(output);
    if (!openAttachedRoot(madeFolder)) {
        trace("[A] the attached image is not at its mount point: %s\n", m_mountPoint.c_str());
    }
    return true;
}

// hdiutil ends its report with "<device>\t<type>\t<mount point>".
void AttachedDiskImage::rememberAttachment(const std::string& hdiutilOutput) {
    std::istringstream lines(hdiutilOutput);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        const size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
        // Lines with fewer than two tabs are skipped and each later match overwrites the last:
        // "/dev/disk4\thfs\t/tmp/QM.x" gives device "/dev/disk4" and type "hfs".
        if (second == std::string::npos) continue;
        m_device = line.substr(0, tab);
        m_volumeType = line.substr(tab + 1, second - tab - 1);
    }
}

bool AttachedDiskImage::openAttachedRoot(const struct stat& madeFolder) {
    m_folderDevice = madeFolder.st_dev;
    m_folderInode = madeFolder.st_ino;
    posix::UniqueFd root(openFolder(AT_FDCWD, m_mountPoint.c_str()));
    const bool sure = macos::isMountedVolumeRoot(root.get(), m_device, m_volumeType, madeFolder);
    // Ownership moves to m_root only when the check succeeds; otherwise root closes the descriptor
    // on return.
    if (sure) m_root.reset(root.release());
    return sure;
}

std::string AttachedDiskImage::memberPath(const std::string& relative) const {
    if (m_root.get() < 0 || !posix::isContainedPath(relative)) return "";
    struct stat rootStat;
    if (fstat(m_root.get(), &rootStat) != 0) return "";
    // The walk starts from a duplicate, so m_root stays open while each step replaces folder.
    posix::UniqueFd folder(dup(m_root.get()));
    std::vector<std::string> parts;
    std::stringstream pieces(relative);
    for (std::string part; std::getline(pieces, part, '/');) {
        // Empty and "." parts are dropped: "./a//b.pkg" walks "a" and then looks at "b.pkg".
        if (!part.empty() && part != ".") parts.push_back(part);
    }
    if (parts.empty()) return "";
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        folder.reset(openFolder(folder.get(), parts[i].c_str()));
        if (folder.get() < 0) return "";
    }
    struct stat member;
    // The last part is not followed either and must be a regular file or folder on the root's own
    // device, not on another mount beneath it.
    if (fstatat(folder.get(), parts.back().c_str(), &member, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(member.st_mode) || S_ISDIR(member.st_mode)) || member.st_dev != rootStat.st_dev) {
        return "";
    }
    // The installer runs with other rights, possibly as another process: it reaches the root
    // as this process holds it, which no rename can move.
    return macos::heldFolderPath(m_root.get()) + "/" + relative;
}

AttachedDiskImage::~AttachedDiskImage() {
    if (m_mountPoint.empty()) return;
    // The root descriptor is closed before detaching, so this process holds nothing open on the
    // volume.
    m_root.reset();
    std::string output;
    int status = runHdiutil(
        {QM_PATH_HDIUTIL, "detach", macos::detachTarget(m_device, m_volumeType, m_mountPoint)},
        m_outputFd, &output);
    if (status != 0) trace("[Warning] umount error by hdiutil %d\n", status);
    struct stat st;
    // The folder is removed only if it still has the device and inode recorded before mounting, so
    // a folder still covered by the volume, or one put in its place, is left alone.
    if (lstat(m_mountPoint.c_str(), &st) == 0 && st.st_dev == m_folderDevice &&
        st.st_ino == m_folderInode) {
        rmdir(m_mountPoint.c_str());
    }
}

}  // namespace diskimage
