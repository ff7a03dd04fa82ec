#pragma once
// The file that catches the system installer's standard output: made with mkstemp (exclusive,
// mode 0600) in TMPDIR or /tmp, removed when the object goes.
#include <string>

class CaptureFile {
public:
    CaptureFile();
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    int fd() const { return m_fd; }  // -1 when the file could not be made
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    int m_fd = -1;
};
