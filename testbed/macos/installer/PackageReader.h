#pragma once
// The members of a tar package (ustar, pax and GNU forms), read with libarchive, the library
// the system's own bsdtar is built on, from the start of a file descriptor. Names and link
// texts come over as C strings, exactly as the system calls that write them will see them.
#include <memory>
#include <string>

#include "testbed/macos/installer/PackageMember.h"

struct archive;

namespace installer {

class PackageReader {
public:
    // Reads from the start of `fd`, which stays the caller's.
    explicit PackageReader(int fd);
    ~PackageReader();
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    // The next member: true with `member` set; false at the end of the archive, or with
    // `problem` set when the archive is damaged, is not a package, or the member holds what the
    // installer does not understand.
    bool next(PackageMember* member, std::string* problem);
    // Writes the current member's data to `to` (-1: reads it only, to find an archive cut
    // short). False when the data is damaged or cut short, or cannot be written.
    bool copyData(int to);

private:
    int m_fd;
    std::unique_ptr<archive, int (*)(archive*)> m_archive;
};

}  // namespace installer
