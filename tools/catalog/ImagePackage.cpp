/*
 * Lists and copies out the packages at the root of a squashfs image by running the system's
 * unsquashfs as a child process; the image is never mounted. listImagePackages reads the child's
 * long listing, one level deep, through a pipe and keeps the root entries that end in ".pkg".
 * copyImagePackage has unsquashfs -cat one of those names into a freshly created file. Both start
 * the child through startUnsquashfs, which connects its standard input and error to /dev/null.
 * Both judge success only by a clean exit status from waitChild.
 */
#include "tools/catalog/ImagePackage.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/ChildProcess.h"
#include "platform/posix/UniqueFd.h"

namespace quillmar::catalog {

namespace {

// unsquashfs prefixes each listed path with this. A line without it is skipped; for the others,
// what follows it is the entry's path inside the image.
constexpr const char* kListedRoot = "squashfs-root/";

// A status of -1 counts as a failed wait. A child killed by a signal, or one exiting with a
// non-zero code, also counts as failure.
bool exitedCleanly(int status) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts unsquashfs with `args` after the program and standard output to `outFd`; standard
// error is discarded, its complaints are not the operator's words. -1 when it cannot start.
pid_t startUnsquashfs(const std::vector<std::string>& args, int outFd) {
    // An empty path means unsquashfs is not on the system, and no child is started.
    const std::string program = posix::systemProgramPath("unsquashfs");
    if (program.empty()) return -1;
    posix::UniqueFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    posix::ChildRequest request;
    request.argv = {program};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.stdinFd = devNull.get();
    request.stdoutFd = outFd;
    request.stderrFd = devNull.get();
    return posix::startChild(request);
}

}  // namespace

bool listImagePackages(const std::string& image, std::vector<std::string>& names,
                       std::string& reason) {
    names.clear();
    if (posix::systemProgramPath("unsquashfs").empty()) {
        reason = "cannot be read: unsquashfs (Debian package squashfs-tools) is not installed";
        return false;
    }
    int fds[2];
    if (posix::openCloseOnExecPipe(fds) != 0) {
        reason = "cannot be listed: no pipe";
        return false;
    }
    posix::UniqueFd readEnd(fds[0]);
    posix::UniqueFd writeEnd(fds[1]);
    const pid_t child = startUnsquashfs(
        {"-lc", "-max-depth", "1", "-no-progress", posix::absolutePath(image)}, writeEnd.get());
    // The parent's copy of the write end must be closed here. Otherwise the read loop below would
    // never see end of file after the child exits, and would block.
    writeEnd.reset();
    std::string listing;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried. Any other error, or end of file, ends the
        // listing.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        listing.append(buffer, static_cast<size_t>(got));
    }
    // The child is reaped only after the pipe is drained. A listing larger than the pipe's buffer
    // therefore cannot stall the child while the parent waits.
    if (child < 0 || !exitedCleanly(posix::waitChild(child))) {
        reason = "is not a disk image (squashfs) unsquashfs can read";
        return false;
    }
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        // For "squashfs-root/A.pkg" the name is "A.pkg". "squashfs-root/sub/B.pkg" holds a slash
        // and is dropped, as are "squashfs-root/A.pkgx" and a bare "squashfs-root/.pkg".
        if (line.compare(0, std::char_traits<char>::length(kListedRoot), kListedRoot) != 0)
            continue;
        const std::string name = line.substr(std::char_traits<char>::length(kListedRoot));
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pkg") == 0 &&
            name.find('/') == std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool copyImagePackage(const std::string& image, const std::string& name, const std::string& target,
                      std::string& reason) {
    // O_EXCL with O_NOFOLLOW refuses any existing file or link at `target`, so the copy only ever
    // lands in a new file. Mode 0600 keeps it readable by the owner alone.
    posix::UniqueFd out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0) {
        reason = "cannot make a private copy of " + name;
        return false;
    }
    // -cat writes a regular file's bytes and refuses a link: nothing outside the image is read.
    const pid_t child =
        startUnsquashfs({"-cat", posix::absolutePath(image), "/" + name}, out.get());
    // On failure the partly written target stays where it is. The shown caller makes it inside a
    // ScratchFolder, which removes it along with the folder.
    if (child < 0 || !exitedCleanly(posix::waitChild(child))) {
        reason = name + " in the image is not a regular file unsquashfs can copy";
        return false;
    }
    return true;
}

}  // namespace quillmar::catalog
