#include "testbed/browser/HeadlessDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/ChildProcess.h"
#include "platform/posix/UniqueFd.h"

namespace quillmar::browser {

namespace {

// Xvfb writes its display number and a line end once it accepts clients.
std::string readDisplayNumber(int fd, int timeoutMs) {
    std::string number;
    pollfd wait{fd, POLLIN, 0};
    while (poll(&wait, 1, timeoutMs) > 0) {
        char c;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return number;
        number += c;
    }
    return "";
}

}  // namespace

bool HeadlessDisplay::start(std::string& error) {
    const std::string xvfb = posix::systemProgramPath("Xvfb");
    if (xvfb.empty()) {
        error = "no DISPLAY and no Xvfb to make one (Debian package xvfb)";
        return false;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "cannot make a pipe for Xvfb";
        return false;
    }
    posix::UniqueFd readEnd(pipeFds[0]);
    posix::UniqueFd writeEnd(pipeFds[1]);
    posix::UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
    // Xvfb is handed the pipe as its standard output and told to write the number there.
    posix::ChildRequest request;
    request.argv = {xvfb, "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    request.stdinFd = devNull.get();
    request.stdoutFd = writeEnd.get();
    request.stderrFd = devNull.get();
    // The server is this browser's alone: it goes when the browser goes, a crash included.
    request.parentDeathSignal = SIGTERM;
    m_server = posix::startChild(request);
    writeEnd.reset();
    if (m_server < 0) {
        error = "cannot start " + xvfb;
        return false;
    }
    const std::string number = readDisplayNumber(readEnd.get(), 30000);
    if (number.empty()) {
        error = "Xvfb did not start";
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

HeadlessDisplay::~HeadlessDisplay() {
    if (m_server <= 0) return;
    kill(m_server, SIGTERM);
    posix::waitChild(m_server);
}

}  // namespace quillmar::browser
