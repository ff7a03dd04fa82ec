/*
 * Turns a path into either the whole content of a regular file or a short reason a person can
 * read, and checks whether a path names an openable file or folder. Every path takes the same
 * steps: the empty name is refused, the path is opened through a Descriptor that closes it on
 * every return, fstat reads the opened object, and typeFailure judges its kind. readInputFile then
 * reads in 64 KiB chunks under a byte cap. Error numbers become words in openFailure, with the C
 * library's text for any number it does not name.
 */
#include "tools/cli/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillmar::cli {

namespace {

// Only ENOENT, EACCES and ENOTDIR get plain phrases; any other errno falls back to strerror's
// text, so the result is never empty.
std::string openFailure(int error) {
    switch (error) {
        case ENOENT:
            return "no such file";
        case EACCES:
            return "permission denied";
        case ENOTDIR:
            return "a folder on the way is a file";
        default:
            return std::strerror(error);
    }
}

// An empty result means "acceptable", and callers test for that. A folder is named apart from
// other non-regular kinds such as FIFOs, sockets or devices.
std::string typeFailure(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(status.st_mode)) return "is not a regular file";
    return "";
}

// Closes its descriptor when it goes out of scope, so each early return in the functions below
// releases it. Copying is deleted so two destructors never close one number. A failed open's -1 is
// kept and never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

std::string unreadableFileReason(const std::string& path) {
    if (path.empty()) return "no file named";
    // O_NONBLOCK: a FIFO given by mistake must not hang the tool before it can be refused.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return openFailure(errno);
    struct stat status;
    // fstat on the open descriptor, not stat on the path, so the object judged is the one actually
    // opened, even if the path is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0) return std::strerror(errno);
    return typeFailure(status);
}

std::string unreadableFolderReason(const std::string& path) {
    if (path.empty()) return "no folder named";
    // O_DIRECTORY makes open itself fail with ENOTDIR on anything but a folder, so one call tests
    // both existence and kind. On success the descriptor is closed at return.
    Descriptor folder(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (folder.get() >= 0) return "";
    // errno is read before the Descriptor's destructor runs close, so it still holds open's error.
    switch (errno) {
        case ENOENT:
            return "no such folder";
        case ENOTDIR:
            return "is not a folder";
        default:
            // EACCES, for one, keeps openFailure's wording. ENOENT and ENOTDIR are reworded above
            // to speak of folders.
            return openFailure(errno);
    }
}

bool readInputFile(const std::string& path, std::string& content, std::string& reason,
                   std::size_t maxBytes) {
    // Both outputs are cleared first, so a false return never leaves a previous call's content or
    // reason behind.
    content.clear();
    reason.clear();
    if (path.empty()) {
        reason = "no file named";
        return false;
    }
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        reason = openFailure(errno);
        return false;
    }
    struct stat status;
    if (::fstat(file.get(), &status) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    reason = typeFailure(status);
    if (!reason.empty()) return false;
    // A regular file's stated size is refused before anything is read. With the default cap of 64
    // << 20 = 67108864 bytes, a 67108865-byte file is refused here.
    if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
        reason = "is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A read cut short by a signal is retried, not reported as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = std::string("read failed: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        // The cap is checked again while reading because the file can grow after fstat. With
        // maxBytes 100 and 90 bytes held, a 20-byte chunk makes 110 > 100 and the whole read is
        // refused rather than cut.
        if (text.size() + static_cast<size_t>(got) > maxBytes) {
            reason = "is larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    // content receives the text only after read returned 0 (end of file), so any failure leaves it
    // empty.
    content.swap(text);
    return true;
}

}  // namespace quillmar::cli
