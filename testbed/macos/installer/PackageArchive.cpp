#include "testbed/macos/installer/PackageArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/UniqueFd.h"
#include "testbed/macos/installer/MembersCheck.h"
#include "testbed/macos/installer/PackageReader.h"
#include "testbed/macos/installer/TargetFolder.h"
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

PackageArchive::PackageArchive(const std::string& path) {
    posix::UniqueFd source(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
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
    PackageReader reader(m_fd);
    PackageMember member;
    while (reader.next(&member, &problem)) {
        // Every member's data is read too: an archive cut short is found now, not halfway
        // through writing it.
        if (!reader.copyData(-1)) return "the package is damaged or is not a package";
        m_members.push_back(member);
    }
    if (!problem.empty()) return problem;
    problem = membersProblem(m_members);
    if (!problem.empty()) return problem;
    // A link left by an earlier package (or anything else on disk) is found before any member
    // is written, so a refused package writes nothing.
    TargetFolder target(targetRoot);
    if (!target.isOpen()) return "the target volume is invalid";
    for (const PackageMember& checked : m_members) {
        std::vector<std::string> path;
        splitMemberPath(checked.name, &path);
        problem = target.problemWith(checked, path);
        if (!problem.empty()) return problem + ": " + checked.name;
    }
    return "";
}

std::string PackageArchive::extractTo(const std::string& targetRoot, int logFd) {
    TargetFolder target(targetRoot);
    if (m_fd < 0 || !target.isOpen()) return "the target volume is invalid";
    std::vector<TargetFolder::Change> changes;
    const std::string problem = writeMembers(target, logFd, &changes);
    // A package that fails while being written (a full disk, a folder changed under it) is
    // taken back whole: a failed package writes nothing at all.
    if (problem.empty()) {
        target.commit(changes);
    } else {
        target.undo(changes);
    }
    return problem;
}

std::string PackageArchive::writeMembers(const TargetFolder& target, int logFd,
                                         std::vector<TargetFolder::Change>* changes) {
    PackageReader reader(m_fd);
    std::string problem;
    for (const PackageMember& checked : m_members) {
        // The private copy cannot change, but what is written must be what was checked.
        PackageMember member;
        if (!reader.next(&member, &problem) || !(member == checked)) {
            return "the package changed after it was checked";
        }
        std::vector<std::string> path;
        splitMemberPath(member.name, &path);
        // Placing checks again: the checks above only make a refusal leave nothing behind.
        problem = target.place(
            member, path, [&reader](int to) { return reader.copyData(to); }, changes);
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
