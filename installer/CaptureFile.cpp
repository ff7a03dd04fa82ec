#include "installer/CaptureFile.h"

#include <unistd.h>

#include "common/PrivateTemp.h"

CaptureFile::CaptureFile() {
    // A TMPDIR too long for the path buffer is refused rather than cut.
    m_fd = privatetemp::makeFile("installerstdout.", privatetemp::kTmp, m_name);
}

CaptureFile::~CaptureFile() {
    if (m_fd < 0) return;
    close(m_fd);
    unlink(m_name.c_str());
}
