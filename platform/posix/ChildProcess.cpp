#include "platform/posix/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/UniqueFd.h"

namespace posix {

namespace {

// Between fork and exec only async-signal-safe calls are allowed: everything is prepared
// before the fork.
[[noreturn]] void execInChild(const ChildRequest& request, char* const* argv, int reportFd,
                              pid_t parent) {
#if defined(__linux__)
    if (request.parentDeathSignal != 0) {
        prctl(PR_SET_PDEATHSIG, request.parentDeathSignal);
        // The parent may have ended before the signal was asked for.
        if (getppid() != parent) _exit(127);
    }
#else
    (void)parent;
#endif
    const int wanted[3] = {request.stdinFd, request.stdoutFd, request.stderrFd};
    for (int target = 0; target < 3; ++target) {
        if (wanted[target] < 0) continue;
        if (wanted[target] == target) {
            int flags = fcntl(target, F_GETFD);
            if (flags >= 0) fcntl(target, F_SETFD, flags & ~FD_CLOEXEC);
        } else if (dup2(wanted[target], target) < 0) {
            int err = errno;
            (void)!write(reportFd, &err, sizeof err);
            _exit(127);
        }
    }
    // A parent that ignores SIGPIPE must not hand that on to the programs it runs.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    execv(argv[0], argv);
    int err = errno;
    (void)!write(reportFd, &err, sizeof err);
    _exit(127);
}

}  // namespace

int openCloseOnExecPipe(int fds[2]) {
#if defined(__APPLE__)
    // macOS has no pipe2: the flags are set right after, which leaves a short window in which
    // a fork elsewhere in the process can take the ends along.
    if (pipe(fds) != 0) return -1;
    for (int i = 0; i < 2; ++i) {
        if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
            const int err = errno;
            close(fds[0]);
            close(fds[1]);
            errno = err;
            return -1;
        }
    }
    return 0;
#else
    return pipe2(fds, O_CLOEXEC);
#endif
}

pid_t startChild(const ChildRequest& request) {
    if (request.argv.empty() || request.argv[0].empty() || request.argv[0][0] != '/') {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> argv;
    argv.reserve(request.argv.size() + 1);
    for (const std::string& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The child reports a failed exec through a pipe that closes by itself on a successful one.
    int report[2];
    if (openCloseOnExecPipe(report) != 0) return -1;
    UniqueFd readEnd(report[0]);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        int err = errno;
        close(report[1]);
        errno = err;
        return -1;
    }
    if (pid == 0) execInChild(request, argv.data(), report[1], parent);
    close(report[1]);

    int childErrno = 0;
    ssize_t got;
    do {
        got = read(report[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        waitChild(pid);
        errno = childErrno;
        return -1;
    }
    return pid;
}

int waitChild(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == pid ? status : -1;
}

int runChild(const ChildRequest& request) {
    pid_t pid = startChild(request);
    return pid < 0 ? -1 : waitChild(pid);
}

std::string systemProgramPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return "";
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        std::string candidate = dir + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return "./" + path;
    std::string dir(cwd);
    if (dir.back() != '/') dir += '/';
    return dir + path;
}

}  // namespace posix
