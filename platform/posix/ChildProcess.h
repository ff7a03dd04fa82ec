#pragma once
// Running programs without a shell: an argument vector whose first element is an absolute
// path, so no file name can change what is run.
#include <sys/types.h>

#include <string>
#include <vector>

namespace posix {

struct ChildRequest {
    std::vector<std::string> argv;  // argv[0]: absolute path of the program
    int stdinFd = -1;               // -1 keeps the parent's stream
    int stdoutFd = -1;
    int stderrFd = -1;
    // Where the system can (Linux), the child gets this signal when the process that started it
    // ends, however it ends (a crash included); 0: none. For helpers that must not outlive their
    // parent, such as a display server started for one browser.
    int parentDeathSignal = 0;
};

// A pipe whose two ends close on exec, so a program started meanwhile by another thread does
// not inherit them (a write end held open elsewhere keeps its reader from ever seeing the end).
// 0, or -1 with errno set.
int openCloseOnExecPipe(int fds[2]);

// Starts the program. Returns its process id, or -1 when it could not be started (fork failed
// or exec failed; errno then tells why).
pid_t startChild(const ChildRequest& request);

// Waits for a started child and returns its raw wait status, or -1 when there is none.
int waitChild(pid_t pid);

// startChild then waitChild: the raw wait status, or -1 when the program could not be started.
int runChild(const ChildRequest& request);

// The absolute path of a system program looked up in the standard system folders only (never
// through PATH); "" when it is not there.
std::string systemProgramPath(const std::string& name);

// A path that cannot be taken for an option: relative paths are made absolute against the
// current directory ("-x" becomes "/cwd/-x").
std::string absolutePath(const std::string& path);

}  // namespace posix
