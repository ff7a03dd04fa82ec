#pragma once
// A fresh private directory, removed with everything in it when the object goes away, and the
// files and scripts a test makes in it.
#include <sys/types.h>

#include <string>

namespace quillmar::testing {

class TempDir {
public:
    // Made under `parent`, or under TMPDIR (else /tmp) when `parent` is "".
    explicit TempDir(const std::string& parent = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // The path of `name` inside the directory.
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Writes `content` to `name` inside the directory (folders created as needed) with the
    // permission bits `mode`; returns its path.
    std::string write(const std::string& name, const std::string& content,
                      mode_t mode = 0644) const;
    // An executable shell script `name` running `body`.
    std::string script(const std::string& name, const std::string& body) const;
    // Hands the directory and everything in it to another user (see asNobody).
    void giveTo(uid_t uid, gid_t gid) const;

private:
    std::string m_path;
};

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::string& path);
// Whether anything (a dangling symbolic link included) is at `path`.
bool pathExists(const std::string& path);

}  // namespace quillmar::testing
