#include "platform/compat/DiskImageTool.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/compat/ChildProcess.h"
#include "platform/compat/macpaths.h"

namespace compat {

namespace {

constexpr size_t kPathBufferBytes = 1024;

std::string commandLineOf(const std::vector<std::string>& argv) {
    std::string line = "hdiutil";
    for (size_t i = 1; i < argv.size(); ++i) line += " " + argv[i];
    return line;
}

int runHdiutil(const std::vector<std::string>& argv, int outputFd) {
    fflush(stdout);
    ChildRequest request;
    request.argv = argv;
    request.stdoutFd = outputFd;
    return runChild(request);
}

}  // namespace

std::string makeMountPoint() {
    const char* tmpdir = getenv("TMPDIR");
    std::string dir = tmpdir != nullptr ? tmpdir : "/var/tmp/";
    std::string pattern = dir + "/QM.XXXXXX";
    if (dir.empty() || pattern.size() >= kPathBufferBytes) return "";
    std::string made = pattern;
    if (mkdtemp(&made[0]) == nullptr) return "";
    return absolutePath(made);
}

int attachDiskImage(const std::string& image, const std::string& mountPoint,
                    std::string* commandLine, int outputFd) {
    std::vector<std::string> argv = {QM_PATH_HDIUTIL, "attach",      absolutePath(image),
                                     "-readonly",     "-verbose",    "-verify",
                                     "-nobrowse",     "-mountpoint", mountPoint};
    if (commandLine != nullptr) *commandLine = commandLineOf(argv);
    if (mountPoint.empty()) return -1;
    return runHdiutil(argv, outputFd);
}

int detachDiskImage(const std::string& mountPoint, int outputFd) {
    if (mountPoint.empty()) return -1;
    return runHdiutil({QM_PATH_HDIUTIL, "detach", mountPoint}, outputFd);
}

void removeMountPoint(const std::string& mountPoint) {
    if (!mountPoint.empty()) rmdir(mountPoint.c_str());
}

}  // namespace compat
