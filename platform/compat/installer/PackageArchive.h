#pragma once
// A package here is a tar archive whose members are paths relative to the install target.
#include <string>
#include <vector>

#include "platform/compat/installer/TarMembers.h"

namespace installer {

class PackageArchive {
public:
    // Takes a private copy of the package, so that what is checked is what gets installed.
    explicit PackageArchive(const std::string& path);
    ~PackageArchive();
    PackageArchive(const PackageArchive&) = delete;
    PackageArchive& operator=(const PackageArchive&) = delete;

    // "" when the package could be read and every member can be written beneath targetRoot as
    // it stands now, else why not. Nothing is written.
    std::string check(const std::string& targetRoot);
    // Writes every member beneath targetRoot, listing each name on logFd (-1: no list).
    // "" when all were written, else why not.
    std::string extractTo(const std::string& targetRoot, int logFd);

private:
    int m_fd = -1;
    std::string m_error;
    std::vector<TarMember> m_members;
};

// Why the package's members, taken together, may not be installed, or "": paths stay inside
// the target; only files, folders and links; a link's text is relative, without "..", and
// passes through no link of the package; nothing is written beneath a link of the package; a
// hard link names a file the package wrote before it.
std::string membersProblem(const std::vector<TarMember>& members);

}  // namespace installer
