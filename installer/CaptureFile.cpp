#include "installer/CaptureFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
constexpr size_t kPathBufferBytes = 1024;
}

CaptureFile::CaptureFile() {
    const char* tmpdir = getenv("TMPDIR");
    std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    m_name = dir + "/installerstdout.XXXXXX";
    // A TMPDIR too long for the path buffer is refused rather than cut.
    if (m_name.size() >= kPathBufferBytes) return;
    m_fd = mkostemp(&m_name[0], O_CLOEXEC);
}

CaptureFile::~CaptureFile() {
    if (m_fd < 0) return;
    close(m_fd);
    unlink(m_name.c_str());
}
