#pragma once
// A package here is a tar archive whose members are paths relative to the install target.
#include <string>
#include <vector>

#include "testbed/macos/installer/PackageMember.h"
#include "testbed/macos/installer/TargetFolder.h"

namespace installer {

class PackageArchive {
public:
    // Takes a private copy of the package, so that what is checked is what gets installed.
    explicit PackageArchive(const std::string& path);
    ~PackageArchive();
    PackageArchive(const PackageArchive&) = delete;
    PackageArchive& operator=(const PackageArchive&) = delete;

    // "" when the whole package reads and every member can be written beneath targetRoot as it
    // stands now, the members taken together (membersProblem) and each against what is on disk,
    // else why not. Nothing is written.
    std::string check(const std::string& targetRoot);
    // Writes every member beneath targetRoot, listing each name on logFd (-1: no list).
    // "" when all were written, else why not; then everything written is taken back again.
    std::string extractTo(const std::string& targetRoot, int logFd);

private:
    std::string writeMembers(const TargetFolder& target, int logFd,
                             std::vector<TargetFolder::Change>* changes);

    int m_fd = -1;
    std::string m_error;
    std::vector<PackageMember> m_members;
};

}  // namespace installer
