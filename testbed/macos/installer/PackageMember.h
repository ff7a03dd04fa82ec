#pragma once
// One member of a package as the installer stand-in checks and writes it.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace installer {

struct PackageMember {
    enum Kind { File, Folder, SymbolicLink, HardLink, Other };

    std::string name;  // as the archive library hands it over: a C string, so no NUL inside
    Kind kind = Other;
    std::string linkTarget;  // SymbolicLink: the link's text; HardLink: the member linked to
    mode_t mode = 0;
    uint64_t size = 0;  // bytes of a File's data

    bool operator==(const PackageMember& other) const {
        return name == other.name && kind == other.kind && linkTarget == other.linkTarget &&
               mode == other.mode && size == other.size;
    }
};

}  // namespace installer
