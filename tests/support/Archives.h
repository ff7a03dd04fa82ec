#pragma once
// Real disk images and packages for tests, made by the system's own tools.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/posix/ChildProcess.h"
#include "tests/support/ChildProcess.h"

namespace quillmar::testing {

// A read-only disk image (squashfs) holding the folder's contents.
inline bool makeImage(const std::string& folder, const std::string& image) {
    return runProcess({posix::systemProgramPath("mksquashfs"), folder, image, "-noappend", "-quiet",
                       "-no-progress"})
               .exitCode == 0;
}

// A package whose members are exactly these paths, kept as written ("../x", "/abs/x").
inline bool makeRawPackage(const std::string& workdir, const std::string& package,
                           const std::vector<std::string>& members) {
    std::vector<std::string> argv = {
        posix::systemProgramPath("tar"), "-C", workdir, "-P", "-cf", package};
    argv.insert(argv.end(), members.begin(), members.end());
    return runProcess(argv).exitCode == 0;
}

// A package: a tar archive of the folder's contents, members relative to it.
inline bool makePackage(const std::string& folder, const std::string& package) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(package).parent_path(), ignored);
    return runProcess({posix::systemProgramPath("tar"), "-C", folder, "-cf", package, "."})
               .exitCode == 0;
}

}  // namespace quillmar::testing
