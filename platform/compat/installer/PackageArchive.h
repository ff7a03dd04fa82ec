#pragma once
// A package here is a tar archive whose members are paths relative to the install target.
#include <string>
#include <vector>

namespace installer {

class PackageArchive {
public:
    // Takes a private copy of the package, so that what is checked is what gets installed.
    explicit PackageArchive(const std::string& path);
    ~PackageArchive();
    PackageArchive(const PackageArchive&) = delete;
    PackageArchive& operator=(const PackageArchive&) = delete;

    // "" when the package could be read and every member stays inside the target, else why
    // not.
    std::string check();
    // Extracts every member under targetRoot; tar's list of what it wrote goes to logFd (-1:
    // dropped). False when tar failed.
    bool extractTo(const std::string& targetRoot, int logFd);

private:
    // The listing of "tar -t" (verbose: "tar -tv"), one line per member, names escaped.
    bool listMembers(std::vector<std::string>* members, bool verbose);

    int m_fd = -1;
    std::string m_error;
};

// Why the member `name` (listed escaped as `listedName`, with `detail` its "tar -tv" line) may
// not be installed, or "": only files, folders, and links that stay inside the target pass.
std::string checkMemberKind(const std::string& name, const std::string& listedName,
                            const std::string& detail);

// A member name as "tar --quoting-style=escape" lists it, back to its bytes.
std::string unescapeMemberName(const std::string& listed);

}  // namespace installer
