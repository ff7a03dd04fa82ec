#include "testbed/macos/installer/ExtensionHeaders.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace installer {

namespace {

constexpr size_t kBlock = 512;
// More records, or longer ones, than any real package carries.
constexpr uint64_t kMaxExtensionSize = 1u << 20;
constexpr int kMaxExtensionHeaders = 64;

const char kNotUnderstood[] = "the package holds a header the installer does not understand";
const char kNulInside[] = "the package holds a name with a NUL byte inside";

bool readAt(int fd, uint64_t offset, char* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, buf + done, size - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

// Octal digits, space or NUL padded: extension headers are small, so no base-256 form here.
bool octal(const char* field, size_t length, uint64_t* value) {
    size_t i = 0;
    *value = 0;
    while (i < length && field[i] == ' ') ++i;
    bool any = false;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (*value >> 60) return false;
        *value = *value * 8 + uint64_t(field[i] - '0');
        any = true;
    }
    for (; i < length; ++i) {
        if (field[i] != ' ' && field[i] != '\0') return false;
    }
    return any;
}

// A fixed-width name field ends at its first NUL; anything after it is a hidden second name.
bool endsCleanly(const char* field, size_t length) {
    const char* end = static_cast<const char*>(std::memchr(field, '\0', length));
    if (end == nullptr) return true;
    for (const char* p = end; p < field + length; ++p) {
        if (*p != '\0') return false;
    }
    return true;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The keys a member may carry: those that say what and where it is (the archive library acts on
// them, and the member it hands over is checked), and those of metadata the installer never
// applies. Any other key might change a member in a way nobody checked, so it is refused.
bool knownPaxRecord(const std::string& key, const std::string& value) {
    for (const char* name : {"path", "linkpath", "size", "uid", "gid", "uname", "gname", "mtime",
                             "atime", "ctime", "comment", "charset", "SCHILY.dev", "SCHILY.ino",
                             "SCHILY.nlink", "SCHILY.fflags", "LIBARCHIVE.creationtime"}) {
        if (key == name) return true;
    }
    // Names are read as UTF-8; "BINARY" would have them read otherwise.
    if (key == "hdrcharset") return value == "ISO-IR 10646 2000 UTF-8";
    return startsWith(key, "SCHILY.xattr.") || startsWith(key, "LIBARCHIVE.xattr.") ||
           startsWith(key, "SCHILY.acl.");
}

// "LEN key=value\n" records, LEN counting the whole record.
std::string paxProblem(const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
        const size_t space = data.find(' ', at);
        if (space == std::string::npos || space == at) return kNotUnderstood;
        uint64_t length = 0;
        for (size_t i = at; i < space; ++i) {
            if (data[i] < '0' || data[i] > '9' || length > kMaxExtensionSize) return kNotUnderstood;
            length = length * 10 + uint64_t(data[i] - '0');
        }
        if (length <= space + 1 - at || length > data.size() - at ||
            data[at + length - 1] != '\n') {
            return kNotUnderstood;
        }
        const std::string record = data.substr(space + 1, at + length - 1 - (space + 1));
        const size_t equals = record.find('=');
        if (equals == std::string::npos || equals == 0) return kNotUnderstood;
        if (record.find('\0') != std::string::npos) return kNulInside;
        if (!knownPaxRecord(record.substr(0, equals), record.substr(equals + 1))) {
            return kNotUnderstood;
        }
        at += length;
    }
    return "";
}

// A GNU long name or link: the text, then NULs only.
std::string longNameProblem(const std::string& data) {
    const size_t end = data.find('\0');
    if (end == std::string::npos) return "";
    return data.find_first_not_of('\0', end) == std::string::npos ? "" : kNulInside;
}

std::string memberHeaderProblem(const char* header) {
    switch (header[156]) {
        case '0':
        case '\0':
        case '7':
        case '1':
        case '2':
        case '5':
            break;
        default:
            return kNotUnderstood;
    }
    if (!endsCleanly(header, 100) || !endsCleanly(header + 157, 100)) return kNulInside;
    // Only POSIX ustar has a name prefix; GNU archives keep times in that place.
    if (std::memcmp(header + 257, "ustar\0", 6) == 0 && !endsCleanly(header + 345, 155)) {
        return kNulInside;
    }
    return "";
}

}  // namespace

std::string extensionHeadersProblem(int fd, uint64_t position) {
    char header[kBlock];
    for (int i = 0; i <= kMaxExtensionHeaders; ++i) {
        if (!readAt(fd, position, header, kBlock)) return kNotUnderstood;
        const char type = header[156];
        if (type != 'x' && type != 'g' && type != 'L' && type != 'K') {
            return memberHeaderProblem(header);
        }
        uint64_t size = 0;
        if (!octal(header + 124, 12, &size) || size > kMaxExtensionSize) return kNotUnderstood;
        std::string data(size_t(size), '\0');
        if (!readAt(fd, position + kBlock, data.data(), data.size())) return kNotUnderstood;
        const std::string problem =
            type == 'L' || type == 'K' ? longNameProblem(data) : paxProblem(data);
        if (!problem.empty()) return problem;
        position += kBlock + (size + kBlock - 1) / kBlock * kBlock;
    }
    return kNotUnderstood;
}

}  // namespace installer
