// quillmar-installer FILE [OPTIONS]: installs one downloaded module with the rights it was
// started with. A disk image (FILE ending in ".dmg") is attached first and OPTIONS names the
// package inside it. The system installer's output is copied to standard output, followed by
// "installer exit status successful." or "installer exit status fail:<wait status>.".
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Logger.h"
#include "installer/CaptureFile.h"
#include "platform/posix/ChildProcess.h"
#include "platform/posix/ContainedPath.h"
#include "platform/diskimage/DiskImageTool.h"
#include "platform/services/macpaths.h"

namespace {

constexpr size_t kCopyPiece = 1023;
// What a child that could not run the installer reports: exit status 1.
constexpr int kChildFailedStatus = 1 << 8;

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

[[noreturn]] void runInstallerInChild(const CaptureFile& capture, const std::string& pkgPath) {
    if (capture.fd() < 0 || dup2(capture.fd(), STDOUT_FILENO) < 0) {
        Logger::log("file open fail:%s\n", capture.name().c_str());
        _exit(1);
    }
    signal(SIGPIPE, SIG_DFL);
    int result = execl(QM_PATH_INSTALLER, "installer", "-verbose", "-dumplog", "-pkg",
                       pkgPath.c_str(), "-target", "/", static_cast<char*>(nullptr));
    int err = errno;
    Logger::log("installer :/usr/sbin/installer -verbose -dumplog -pkg %s -target /\n",
                pkgPath.c_str());
    Logger::log("exec installer fail:%d errno:%d\n", result, err);
    _exit(1);
}

void copyCapture(const CaptureFile& capture) {
    if (capture.fd() < 0 || lseek(capture.fd(), 0, SEEK_SET) != 0) return;
    char piece[kCopyPiece + 1];
    for (;;) {
        ssize_t got = read(capture.fd(), piece, kCopyPiece);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        piece[got] = '\0';
        fwrite(piece, 1, size_t(got), stdout);
        Logger::log("installer:%s\n", piece);
    }
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc < 2 || argv[1][0] == '\0') {
        fprintf(stderr, "usage: quillmar-installer FILE [OPTIONS]\n");
        return 1;
    }
    Logger::log("\n\nstart quillmar installer\n");
    std::string file = argv[1];
    std::string options = argc > 2 ? argv[2] : "";

    // hdiutil's own lines go to standard error: standard output belongs to the plug-in.
    diskimage::AttachedDiskImage image(STDERR_FILENO);
    std::string pkgPath = posix::absolutePath(file);
    std::string refused;
    if (endsWith(file, ".dmg")) {
        if (!image.attach(file)) {
            Logger::log("%s", image.warning().c_str());
            return 1;
        }
        // The package as reached through the image's own root: never through a link, nor a
        // mount point path that another process swapped after attaching.
        pkgPath = image.memberPath(options);
        refused = posix::refusedOptionsLine(options, !pkgPath.empty());
    }

    CaptureFile capture;
    int status = kChildFailedStatus;
    if (!refused.empty()) {
        // A package named outside the image is not run; the plug-in reads why, in place of the
        // installer's output, and the run ends as if the installer had failed.
        fputs(refused.c_str(), stdout);
        Logger::log("%s", refused.c_str());
    } else {
        fflush(stdout);
        pid_t pid = fork();
        if (pid < 0) {
            printf("fork fail\n");
            Logger::log("fork fail\n");
            return 1;
        }
        if (pid == 0) runInstallerInChild(capture, pkgPath);
        status = posix::waitChild(pid);
        if (status < 0) status = kChildFailedStatus;
    }
    Logger::log("installer exit status:%d\n", status);

    copyCapture(capture);
    if (status == 0) {
        printf("installer exit status successful.\n");
    } else {
        printf("installer exit status fail:%d.\n", status);
    }
    fflush(stdout);
    return 0;
}
