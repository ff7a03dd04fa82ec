#pragma once
// A fresh private directory under TMPDIR (or /tmp), removed with everything in it when the
// object goes away.
#include <string>

namespace quillmar::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // The path of `name` inside the directory.
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Writes `content` to `name` inside the directory (folders created as needed); returns
    // its path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::string m_path;
};

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::string& path);

}  // namespace quillmar::testing
