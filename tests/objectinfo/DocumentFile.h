#pragma once
// A catalogue document written to a private temporary file for the length of a test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace catalogue_test {

class DocumentFile {
public:
    explicit DocumentFile(const std::string& text) {
        const char* tmp = getenv("TMPDIR");
        m_path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/catalogue-XXXXXX";
        int fd = mkstemp(&m_path[0]);
        EXPECT_GE(fd, 0) << m_path;
        if (fd < 0) return;
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }
    ~DocumentFile() { unlink(m_path.c_str()); }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A document with the declaration, the root element and body inside it.
inline std::string document(const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + body + "</" + root +
           ">\n";
}

}  // namespace catalogue_test
