#pragma once
// The members of a tar archive (ustar, GNU long names, pax extended headers), read from a file
// descriptor without extracting anything. The installer stand-in reads packages with this one
// reader, so the names it checks are exactly the names it writes.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace installer {

struct TarMember {
    enum Kind { File, Folder, SymbolicLink, HardLink, Other };

    std::string name;  // as stored, after any long-name or pax record
    Kind kind = Other;
    std::string linkTarget;  // SymbolicLink: the link's text; HardLink: the member linked to
    mode_t mode = 0;
    uint64_t size = 0;        // bytes of a File's data
    uint64_t dataOffset = 0;  // where a File's data starts in the archive
};

// Reads every member up to the end-of-archive blocks. False with `error` set when the
// archive is damaged, truncated or not a tar archive at all.
bool readTarMembers(int fd, std::vector<TarMember>* members, std::string* error);

}  // namespace installer
