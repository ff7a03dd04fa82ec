/*
 * Attaches a disk image read-only with hdiutil at a fresh private mount folder and detaches it
 * when the object is destroyed. attach sets the mount point only on success, so the destructor
 * runs detach and removes the folder only after an attach worked. hdiutil runs as a child process
 * writing to the chosen descriptor.
 */
#include "platform/compat/DiskImageTool.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/PrivateTemp.h"
#include "platform/compat/ChildProcess.h"
#include "platform/compat/macpaths.h"

namespace compat {

namespace {

std::string makeMountPoint() {
    std::string mountPoint = privatetemp::makeFolder("QM.", privatetemp::kVarTmp);
    return mountPoint.empty() ? "" : absolutePath(mountPoint);
}

std::string commandLineOf(const std::vector<std::string>& argv) {
    std::string line = "hdiutil";
    // argv[0] holds the full tool path, so the line shows plain "hdiutil" in its place.
    for (size_t i = 1; i < argv.size(); ++i) line += " " + argv[i];
    return line;
}

int runHdiutil(const std::vector<std::string>& argv, int outputFd) {
    // Flushed so that lines this process has buffered come out before the child's on a shared
    // standard output.
    fflush(stdout);
    ChildRequest request;
    request.argv = argv;
    request.stdoutFd = outputFd;
    return runChild(request);
}

}  // namespace

bool AttachedDiskImage::attach(const std::string& image) {
    if (!m_mountPoint.empty()) return false;
    std::string mountPoint = makeMountPoint();
    std::vector<std::string> argv = {QM_PATH_HDIUTIL, "attach",      absolutePath(image),
                                     "-readonly",     "-verbose",    "-verify",
                                     "-nobrowse",     "-mountpoint", mountPoint};
    int status = mountPoint.empty() ? -1 : runHdiutil(argv, m_outputFd);
    if (status != 0) {
        m_warning = "[Warning] mount error by hdiutil " + std::to_string(status) + " : " +
                    commandLineOf(argv) + "\n";
        fputs(m_warning.c_str(), stdout);
        // The folder made for this attempt is removed, and m_mountPoint stays "", so a later
        // attach may try again.
        if (!mountPoint.empty()) rmdir(mountPoint.c_str());
        return false;
    }
    m_mountPoint = mountPoint;
    return true;
}

AttachedDiskImage::~AttachedDiskImage() {
    if (m_mountPoint.empty()) return;
    int status = runHdiutil({QM_PATH_HDIUTIL, "detach", m_mountPoint}, m_outputFd);
    if (status != 0) printf("[Warning] umount error by hdiutil %d\n", status);
    rmdir(m_mountPoint.c_str());
}

}  // namespace compat
