#pragma once
// Test helpers: running a real program and making real disk images and packages.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/compat/ChildProcess.h"
#include "tests/support/TempTree.h"

namespace testsupport {

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs argv (argv[0] an absolute path) with this process's environment and collects what it
// printed.
inline ProgramResult runProgram(const std::vector<std::string>& argv) {
    TempTree scratch;
    std::string outFile = scratch / "out";
    std::string errFile = scratch / "err";
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    compat::ChildRequest request;
    request.argv = argv;
    request.stdinFd = in;
    request.stdoutFd = out;
    request.stderrFd = err;
    int status = compat::runChild(request);
    close(out);
    close(err);
    close(in);
    ProgramResult result;
    if (status >= 0 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

// A read-only disk image (squashfs) holding the folder's contents.
inline bool makeImage(const std::string& folder, const std::string& image) {
    return runProgram({compat::systemProgramPath("mksquashfs"), folder, image, "-noappend",
                       "-quiet", "-no-progress"})
               .exitCode == 0;
}

// A package: a tar archive of the folder's contents, members relative to it.
inline bool makePackage(const std::string& folder, const std::string& package) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(package).parent_path(), ignored);
    return runProgram({compat::systemProgramPath("tar"), "-C", folder, "-cf", package, "."})
               .exitCode == 0;
}

// A package whose members are exactly these paths, kept as written ("../x", "/abs/x").
inline bool makeRawPackage(const std::string& workdir, const std::string& package,
                           const std::vector<std::string>& members) {
    std::vector<std::string> argv = {
        compat::systemProgramPath("tar"), "-C", workdir, "-P", "-cf", package};
    argv.insert(argv.end(), members.begin(), members.end());
    return runProgram(argv).exitCode == 0;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace testsupport
