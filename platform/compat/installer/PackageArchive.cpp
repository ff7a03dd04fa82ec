#include "platform/compat/installer/PackageArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/posix/UniqueFd.h"
#include "platform/compat/installer/TargetFolder.h"
#include "platform/services/macpaths.h"

namespace installer {

namespace {

// An unnamed file that only this process can reach: the system root's tmp when it has one.
int privateFile() {
    for (const char* dir : {QM_MAC_PATH("/tmp"), "/tmp"}) {
        int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
    }
    return -1;
}

bool copyAll(int from, int to) {
    char buf[65536];
    for (;;) {
        ssize_t got = read(from, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buf + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            done += put;
        }
    }
}

}  // namespace

std::string membersProblem(const std::vector<TarMember>& members) {
    if (members.empty()) return "the package is empty";
    std::set<std::vector<std::string>> links;
    for (const TarMember& member : members) {
        std::vector<std::string> path;
        if (!splitMemberPath(member.name, &path)) {
            return "the package holds a path outside the target";
        }
        if (member.kind == TarMember::SymbolicLink) links.insert(path);
    }
    // Whether any leading part of `path` (the whole of it too, when `whole`) is a link.
    auto reachesALink = [&](const std::vector<std::string>& path, bool whole) {
        for (size_t n = 1; n <= path.size(); ++n) {
            if (n == path.size() && !whole) break;
            if (links.count(std::vector<std::string>(path.begin(), path.begin() + n))) return true;
        }
        return false;
    };
    std::set<std::vector<std::string>> files;
    for (const TarMember& member : members) {
        std::vector<std::string> path;
        splitMemberPath(member.name, &path);
        if (member.kind == TarMember::Other) return "the package holds a member that is not a file";
        // Only a link may stand where a link of the package stands: anything else there, or
        // beneath it, would be written through it.
        if (reachesALink(path, member.kind != TarMember::SymbolicLink)) {
            return "the package would write through a link";
        }
        if (member.kind == TarMember::File) files.insert(path);
        std::vector<std::string> target;
        if (member.kind == TarMember::SymbolicLink) {
            if (!splitMemberPath(member.linkTarget, &target) || target.empty()) {
                return "the package holds a link outside the target";
            }
            std::vector<std::string> resolved(path.begin(), path.end() - 1);
            resolved.insert(resolved.end(), target.begin(), target.end());
            if (reachesALink(resolved, true))
                return "the package holds a link through another link";
        } else if (member.kind == TarMember::HardLink) {
            if (!splitMemberPath(member.linkTarget, &target) || !files.count(target)) {
                return "the package holds a link outside the target";
            }
        }
    }
    return "";
}

PackageArchive::PackageArchive(const std::string& path) {
    compat::UniqueFd source(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (source.get() < 0 || fstat(source.get(), &st) != 0) {
        m_error = "the package path specified was invalid: '" + path + "'";
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = "the package is not a package file: '" + path + "'";
        return;
    }
    m_fd = privateFile();
    if (m_fd < 0 || !copyAll(source.get(), m_fd)) m_error = "the package could not be read";
}

PackageArchive::~PackageArchive() {
    if (m_fd >= 0) close(m_fd);
}

std::string PackageArchive::check(const std::string& targetRoot) {
    if (!m_error.empty()) return m_error;
    m_members.clear();
    std::string problem;
    if (!readTarMembers(m_fd, &m_members, &problem)) return problem;
    problem = membersProblem(m_members);
    if (!problem.empty()) return problem;
    // A link left by an earlier package (or anything else on disk) is found before any member
    // is written, so a refused package writes nothing.
    TargetFolder target(targetRoot);
    if (!target.isOpen()) return "the target volume is invalid";
    for (const TarMember& member : m_members) {
        std::vector<std::string> path;
        splitMemberPath(member.name, &path);
        problem = target.problemWith(member, path);
        if (!problem.empty()) return problem + ": " + member.name;
    }
    return "";
}

std::string PackageArchive::extractTo(const std::string& targetRoot, int logFd) {
    TargetFolder target(targetRoot);
    if (m_fd < 0 || !target.isOpen()) return "the target volume is invalid";
    for (const TarMember& member : m_members) {
        std::vector<std::string> path;
        splitMemberPath(member.name, &path);
        // Placing checks again: the checks above only make a refusal leave nothing behind.
        std::string problem = target.place(member, path, m_fd);
        if (!problem.empty()) return problem + ": " + member.name;
        if (logFd >= 0) {
            const std::string line = member.name + "\n";
            if (write(logFd, line.data(), line.size()) < 0) {
                // The list is for people; a closed log does not stop the install.
            }
        }
    }
    return "";
}

}  // namespace installer
