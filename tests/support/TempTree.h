#pragma once
// Test helpers: a temporary folder removed with everything in it, files and scripts made in it,
// and running a piece of a test as an ordinary user.
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace testsupport {

class TempTree {
public:
    explicit TempTree(const std::string& parent = "") {
        std::string base = parent;
        if (base.empty()) {
            const char* tmp = getenv("TMPDIR");
            base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        }
        std::string pattern = base + "/qmtest.XXXXXX";
        if (mkdtemp(&pattern[0]) != nullptr) m_path = pattern;
    }
    ~TempTree() {
        if (m_path.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    std::string write(const std::string& name, const std::string& content,
                      mode_t mode = 0644) const {
        std::string file = *this / name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        chmod(file.c_str(), mode);
        return file;
    }
    std::string script(const std::string& name, const std::string& body) const {
        return write(name, "#!/bin/sh\n" + body, 0755);
    }
    // Lets an ordinary user (see asNobody) work in the folder.
    void giveTo(uid_t uid, gid_t gid) const {
        for (auto& entry : std::filesystem::recursive_directory_iterator(m_path)) {
            lchown(entry.path().c_str(), uid, gid);
        }
        chown(m_path.c_str(), uid, gid);
    }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs body in a child process as the user "nobody" and gives back its answer (0..255), or -1
// when the child could not become that user. Only root can do this; callers skip otherwise.
inline int asNobody(const std::function<int()>& body) {
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) {
            _exit(255);
        }
        int answer = body();
        fflush(stdout);
        _exit(answer & 0xff);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// Runs body in a child process as an ordinary user: "nobody" when this is root, else this user.
// The answer is body's (0..254), or -1 when the child could not be started as that user.
inline int asOrdinaryUser(const std::function<int()>& body) {
    if (geteuid() == 0) return asNobody(body);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int answer = body();
        fflush(stdout);
        _exit(answer & 0xff);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Sets an environment variable for the life of the object, then puts the old value back, so a
// test that changes TMPDIR does not move the next test's temporary folders.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name, m_old.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

}  // namespace testsupport
