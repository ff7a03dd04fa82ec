/*
 * Implements the temporary folder that tests write into. The constructor makes a fresh folder
 * through privatetemp and throws when it cannot, write and script put files at paths inside it,
 * and the destructor removes it with everything in it, ignoring errors.
 */
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/PrivateTemp.h"

namespace quillmar::testing {

TempDir::TempDir(const std::string& parent) {
    const std::string prefix = "quillmar-test.";
    m_path = parent.empty() ? privatetemp::makeFolder(prefix, privatetemp::kTmp)
                            : privatetemp::makeFolderIn(parent, prefix);
    if (m_path.empty()) throw std::runtime_error("cannot make a folder " + prefix + "XXXXXX");
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content, mode_t mode) const {
    const std::filesystem::path target = file(name);
    std::filesystem::create_directories(target.parent_path());
    // Truncates an existing file, so writing the same name twice leaves only the second content.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << content;
    chmod(target.c_str(), mode);
    return target.string();
}

std::string TempDir::script(const std::string& name, const std::string& body) const {
    return write(name, "#!/bin/sh\n" + body, 0755);
}

void TempDir::giveTo(uid_t uid, gid_t gid) const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path)) {
        // lchown changes symbolic links themselves rather than their targets, so files a link
        // points at outside the folder are left alone; the folder itself is handed over last.
        lchown(entry.path().c_str(), uid, gid);
    }
    chown(m_path.c_str(), uid, gid);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool pathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace quillmar::testing
