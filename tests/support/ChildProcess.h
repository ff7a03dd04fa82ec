#pragma once
// A real child process for tests: argument vector (no shell), extra environment, optional
// standard input, and its standard output and error read back. The destructor kills and reaps
// a child that is still running, so a failing test leaves nothing behind.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace quillmar::testing {

struct ProcessResult {
    // The exit status, or 128 + the signal number when a signal ended the child, or -1 when it
    // could not be started.
    int exitCode = -1;
    std::string out;
    std::string err;
    bool timedOut = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (a path) with `argv`; `environment` entries are added to (or replace)
    // this process's environment. `input` is written to the child's standard input, which is
    // then closed. False when it cannot be started.
    bool start(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& environment = {},
               const std::string& input = {});

    // Reads standard output up to the next line end (not included). False at end of output or
    // when nothing arrives in time.
    bool readLine(std::string& line, std::chrono::milliseconds timeout);

    // Waits for the child to end, reading all of its output. After `timeout` the child is
    // killed (SIGKILL) and `timedOut` is set.
    ProcessResult wait(std::chrono::milliseconds timeout);

    // Sends `signal` to the child if it is still running.
    void signal(int signal);

    pid_t pid() const { return m_pid; }

private:
    bool pump(std::chrono::milliseconds timeout);
    void closeAll();

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    int m_in = -1;
    std::string m_input;
    std::size_t m_inputSent = 0;
    std::string m_outText;
    std::size_t m_outRead = 0;
    std::string m_errText;
};

// Runs a program to its end (see ChildProcess).
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment = {},
                         const std::string& input = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(120));

}  // namespace quillmar::testing
