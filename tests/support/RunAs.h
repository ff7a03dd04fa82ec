#pragma once
// Running a piece of a test as an ordinary user, in a child process of its own.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace quillmar::testing {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs body in a child process as the user "nobody" and gives back its answer (0..255), or -1
// when the child could not become that user. Only root can do this; callers skip otherwise.
inline int asNobody(const std::function<int()>& body) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) {
            _exit(255);
        }
        int answer = body();
        std::fflush(stdout);
        _exit(answer & 0xff);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// Runs body in a child process as an ordinary user: "nobody" when this is root, else this user.
// The answer is body's (0..254), or -1 when the child could not be started as that user.
inline int asOrdinaryUser(const std::function<int()>& body) {
    if (geteuid() == 0) return asNobody(body);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int answer = body();
        std::fflush(stdout);
        _exit(answer & 0xff);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace quillmar::testing
