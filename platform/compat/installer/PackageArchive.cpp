#include "platform/compat/installer/PackageArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/compat/ChildProcess.h"
#include "platform/compat/ContainedPath.h"
#include "platform/compat/UniqueFd.h"
#include "platform/compat/macpaths.h"

namespace installer {

namespace {

constexpr size_t kMaxListing = 64u << 20;  // member names of any sane package fit in this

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

int octalDigit(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// Skips `count` fields separated by runs of spaces, then the one space before the name.
bool skipFields(const std::string& line, int count, size_t* at) {
    size_t pos = 0;
    for (int field = 0; field < count; ++field) {
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string::npos) return false;
        pos = line.find(' ', pos);
        if (pos == std::string::npos) return false;
    }
    *at = pos + 1;
    return true;
}

}  // namespace

// A link must not lead out of the target either: a symbolic link whose target, taken from the
// link's own folder, climbs out (or is absolute) would let this package or a later one write
// through it anywhere; a hard link names another member. Devices and pipes have no place in a
// package.
std::string checkMemberKind(const std::string& name, const std::string& listedName,
                            const std::string& detail) {
    const char kind = detail.empty() ? '?' : detail[0];
    if (kind == '-' || kind == 'd') return "";
    if (kind != 'l' && kind != 'h') return "the package holds a member that is not a file";
    // "PERMS OWNER SIZE DATE TIME NAME -> TARGET" or "... NAME link to TARGET".
    size_t at = 0;
    const std::string separator = kind == 'l' ? " -> " : " link to ";
    if (!skipFields(detail, 5, &at) || detail.compare(at, listedName.size(), listedName) != 0 ||
        detail.compare(at + listedName.size(), separator.size(), separator) != 0) {
        return "the package is damaged or is not a package";
    }
    const std::string target =
        unescapeMemberName(detail.substr(at + listedName.size() + separator.size()));
    std::string resolved = target;
    if (kind == 'l' && !target.empty() && target[0] != '/') {
        resolved = (std::filesystem::path(name).parent_path() / target).lexically_normal();
    }
    if (resolved.empty() || !compat::isContainedPath(resolved)) {
        return "the package holds a link outside the target";
    }
    return "";
}

std::string unescapeMemberName(const std::string& listed) {
    std::string name;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] != '\\' || i + 1 == listed.size()) {
            name += listed[i];
            continue;
        }
        char c = listed[++i];
        switch (c) {
            case 'n':
                name += '\n';
                break;
            case 't':
                name += '\t';
                break;
            case 'r':
                name += '\r';
                break;
            case 'a':
                name += '\a';
                break;
            case 'b':
                name += '\b';
                break;
            case 'f':
                name += '\f';
                break;
            case 'v':
                name += '\v';
                break;
            default:
                if (octalDigit(c) >= 0 && i + 2 < listed.size() && octalDigit(listed[i + 1]) >= 0 &&
                    octalDigit(listed[i + 2]) >= 0) {
                    name += char(octalDigit(c) * 64 + octalDigit(listed[i + 1]) * 8 +
                                 octalDigit(listed[i + 2]));
                    i += 2;
                } else {
                    name += c;  // "\\" and any other escaped character stand for themselves
                }
        }
    }
    return name;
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

bool PackageArchive::listMembers(std::vector<std::string>* members, bool verbose) {
    int out[2];
    if (lseek(m_fd, 0, SEEK_SET) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    compat::UniqueFd readEnd(out[0]);
    compat::UniqueFd devNull(open("/dev/null", O_WRONLY | O_CLOEXEC));
    compat::ChildRequest request;
    request.argv = {compat::systemProgramPath("tar"), "-t", "--quoting-style=escape", "-f", "-"};
    if (verbose) request.argv.insert(request.argv.begin() + 2, {"-v", "--numeric-owner"});
    request.stdinFd = m_fd;
    request.stdoutFd = out[1];
    request.stderrFd = devNull.get();
    pid_t pid = request.argv[0].empty() ? -1 : compat::startChild(request);
    close(out[1]);
    if (pid < 0) return false;

    std::string listing;
    char buf[65536];
    bool tooLong = false;
    for (;;) {
        ssize_t got = read(readEnd.get(), buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (listing.size() + size_t(got) > kMaxListing) tooLong = true;
        if (!tooLong) listing.append(buf, size_t(got));
    }
    if (compat::waitChild(pid) != 0 || tooLong) return false;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        members->push_back(listing.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

std::string PackageArchive::check() {
    if (!m_error.empty()) return m_error;
    std::vector<std::string> names;
    std::vector<std::string> details;
    if (!listMembers(&names, false) || !listMembers(&details, true) ||
        names.size() != details.size()) {
        return "the package is damaged or is not a package";
    }
    if (names.empty()) return "the package is empty";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = unescapeMemberName(names[i]);
        if (!compat::isContainedPath(name)) return "the package holds a path outside the target";
        std::string problem = checkMemberKind(name, names[i], details[i]);
        if (!problem.empty()) return problem;
    }
    return "";
}

bool PackageArchive::extractTo(const std::string& targetRoot, int logFd) {
    if (m_fd < 0 || lseek(m_fd, 0, SEEK_SET) != 0) return false;
    compat::UniqueFd devNull(open("/dev/null", O_WRONLY | O_CLOEXEC));
    compat::ChildRequest request;
    // Existing folders keep their owners and modes; members never get the archive's owners.
    request.argv = {compat::systemProgramPath("tar"),
                    "-x",
                    "-v",
                    "-f",
                    "-",
                    "-C",
                    targetRoot,
                    "--no-same-owner",
                    "--no-overwrite-dir"};
    request.stdinFd = m_fd;
    request.stdoutFd = logFd >= 0 ? logFd : devNull.get();
    request.stderrFd = logFd >= 0 ? logFd : devNull.get();
    return !request.argv[0].empty() && compat::runChild(request) == 0;
}

}  // namespace installer
