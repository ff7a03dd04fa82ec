#pragma once
// A private file (mkstemp, mode 0600) in TMPDIR or /tmp holding some bytes, removed when the
// object goes away. path() is "" when the file could not be made.
#include <unistd.h>

#include <string>

#include "common/PrivateTemp.h"

namespace quillmar::catalog {

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& content) {
        int fd = privatetemp::makeFile("catalogue.", privatetemp::kTmp, m_path);
        if (fd < 0) {
            m_path.clear();
            return;
        }
        size_t written = 0;
        while (written < content.size()) {
            ssize_t n = write(fd, content.data() + written, content.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        close(fd);
        if (written != content.size()) {
            unlink(m_path.c_str());
            m_path.clear();
        }
    }
    ~TemporaryFile() {
        if (!m_path.empty()) unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace quillmar::catalog
