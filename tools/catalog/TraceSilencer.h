#pragma once
// Keeps the catalogue code's unconditional trace lines (printf to standard output) out of the
// tool's own output for as long as it lives.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace quillmar::catalog {

class TraceSilencer {
public:
    TraceSilencer() {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            close(devnull);
        }
    }
    ~TraceSilencer() {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }
    TraceSilencer(const TraceSilencer&) = delete;
    TraceSilencer& operator=(const TraceSilencer&) = delete;

private:
    int m_saved = -1;
};

}  // namespace quillmar::catalog
