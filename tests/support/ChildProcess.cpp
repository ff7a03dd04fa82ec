/*
 * Runs a child through posix_spawn with three pipes and a merged environment, then moves bytes
 * between the pipes and in-memory buffers with poll in pump. Pending input is written without
 * blocking, and standard output and error are read until end of file closes each descriptor.
 * readLine takes whole lines out of the buffered output, advancing m_outRead past what it returns.
 * wait drains both outputs, kills the child at the deadline, reaps it, and returns the output
 * readLine did not take plus all of standard error. start must run first; m_pid above zero marks a
 * live child, which the destructor kills and reaps.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Declared so start can copy this process's environment into the child's.
extern char** environ;

namespace quillmar::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Resetting to -1 makes a second close harmless and lets pump tell which descriptors are still
// open.
void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    closeAll();
}

void ChildProcess::closeAll() {
    closeFd(m_out);
    closeFd(m_err);
    closeFd(m_in);
}

bool ChildProcess::start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         const std::string& input) {
    // A second start while a child is live is refused, as is an empty argument vector.
    if (m_pid > 0 || argv.empty()) return false;
    // A child that exits before taking all of its input must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int outPipe[2], errPipe[2], inPipe[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 file actions give the
    // child copies at 0, 1 and 2 that are not close-on-exec.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    if (pipe2(inPipe, O_CLOEXEC) != 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        return false;
    }

    std::map<std::string, std::string> merged;
    // Entries without '=' are skipped. Because the caller's entries are assigned afterwards, they
    // replace inherited ones of the same name.
    for (char** e = environ; *e; ++e) {
        const char* equals = std::strchr(*e, '=');
        if (equals) merged[std::string(*e, static_cast<std::size_t>(equals - *e))] = equals + 1;
    }
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The arguments are copied because posix_spawn takes non-const char pointers.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argp[0] has to be a path.
    const int failed = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here whether or not the spawn worked. With the write end of
    // standard output still open in this process, read would never see end of file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    m_out = outPipe[0];
    m_err = errPipe[0];
    m_in = inPipe[1];
    // On failure every parent end is closed and m_pid stays -1, so the destructor and wait do
    // nothing.
    if (failed != 0) {
        closeAll();
        return false;
    }
    m_pid = pid;
    m_input = input;
    m_inputSent = 0;
    // Non-blocking, so a full pipe makes write return EAGAIN instead of stalling pump.
    fcntl(m_in, F_SETFL, O_NONBLOCK);
    // With no input, standard input is closed at once so the child sees end of file.
    if (m_input.empty()) closeFd(m_in);
    return true;
}

// Moves whatever is ready between the pipes and our buffers; false once nothing more can come.
bool ChildProcess::pump(std::chrono::milliseconds timeout) {
    pollfd fds[3];
    int count = 0;
    for (int fd : {m_out, m_err}) {
        if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
    }
    if (m_in >= 0) fds[count++] = {m_in, POLLOUT, 0};
    if (count == 0) return false;
    const int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(timeout.count()));
    // When poll is interrupted, every revents is still 0 from initialisation, so the loop skips
    // all descriptors and true is returned to poll again.
    if (ready < 0 && errno != EINTR) return false;
    for (int i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == m_in) {
            const ssize_t n =
                write(m_in, m_input.data() + m_inputSent, m_input.size() - m_inputSent);
            if (n > 0) m_inputSent += static_cast<std::size_t>(n);
            // Any write error other than EAGAIN, such as EPIPE once the child closed its input,
            // abandons the rest of the input. Ignoring SIGPIPE in start is what turns that case
            // into an error here instead of killing the process.
            if (n < 0 && errno != EAGAIN) m_inputSent = m_input.size();
            if (m_inputSent >= m_input.size()) closeFd(m_in);
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (fds[i].fd == m_out ? m_outText : m_errText)
                .append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            closeFd(fds[i].fd == m_out ? m_out : m_err);
        }
    }
    return true;
}

bool ChildProcess::readLine(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Consumed lines stay in the buffer; the search starts at m_outRead so they are skipped.
        const auto end = m_outText.find('\n', m_outRead);
        if (end != std::string::npos) {
            line = m_outText.substr(m_outRead, end - m_outRead);
            m_outRead = end + 1;
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A final line without a newline is never returned here; it stays buffered and wait hands
        // it back in out.
        if (left.count() <= 0 || m_out < 0) return false;
        pump(left);
    }
}

ProcessResult ChildProcess::wait(std::chrono::milliseconds timeout) {
    ProcessResult result;
    if (m_pid <= 0) return result;
    const auto deadline = Clock::now() + timeout;
    // Each poll is capped at one second, so the deadline is checked again at least that often.
    while (m_out >= 0 || m_err >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(m_pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        if (!pump(std::min(left, std::chrono::milliseconds(1000)))) break;
    }
    int status = 0;
    // waitpid is retried when interrupted. After a timeout this reaps the child killed just above.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    closeAll();
    // A child ended by SIGKILL (9), for example, gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status)
                                        : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
    // Output already returned by readLine is left out.
    result.out = m_outText.substr(m_outRead);
    result.err = m_errText;
    return result;
}

void ChildProcess::signal(int signal) {
    if (m_pid > 0) kill(m_pid, signal);
}

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         const std::string& input, std::chrono::milliseconds timeout) {
    ChildProcess child;
    // A failed start returns the default result, whose exitCode is -1.
    if (!child.start(argv, environment, input)) return {};
    return child.wait(timeout);
}

}  // namespace quillmar::testing
