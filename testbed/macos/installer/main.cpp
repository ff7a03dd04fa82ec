// installer for this Linux build: "installer -pkg PATH -target /" installs a tar package under
// the system root. Output follows the macOS installer's: "installer: ..." lines ending in
// "installer: The install was successful." (exit 0) or "installer: The install failed."
// (exit 1). -dumplog sends the detailed log to standard error.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testbed/macos/installer/PackageArchive.h"
#include "platform/services/macpaths.h"

namespace {

// Printed to standard error when the arguments do not parse; the exit status is then 1.
const char kUsage[] = "Usage: installer [-verbose] [-dumplog] -pkg <pathToPackage> -target /\n";

struct Options {
    std::string pkg;
    std::string target;
    bool verbose = false;
    bool dumplog = false;
};

// A flag that takes a value uses the next argument only when there is one, so "-pkg" given last
// falls through and fails. Any unknown argument fails the parse, and a repeated flag keeps its
// last value.
bool parse(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-pkg" && i + 1 < argc) {
            options->pkg = argv[++i];
        } else if (arg == "-target" && i + 1 < argc) {
            options->target = argv[++i];
        } else if (arg == "-verbose" || arg == "-verboseR") {
            options->verbose = true;
        } else if (arg == "-dumplog") {
            options->dumplog = true;
        } else {
            return false;
        }
    }
    return !options->pkg.empty() && !options->target.empty();
}

// "/tmp/Foo.pkg/" loses its trailing slash and folder to give "Foo.pkg", then "Foo". A name of
// exactly ".pkg" is kept, because the name must be longer than the suffix.
std::string packageName(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::string suffix = ".pkg";
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return name;
}

void phase(const Options& options, const char* text) {
    if (options.verbose) printf("installer:PHASE:%s\n", text);
}

int failed(const std::string& reason) {
    printf("installer: Error - %s\n", reason.c_str());
    printf("installer: The install failed.\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, &options)) {
        fputs(kUsage, stderr);
        return 1;
    }
    // Line buffering sends each "installer:" line out as it is finished, even when stdout is a
    // pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Only "/" is accepted, and it is checked before anything else is printed.
    if (options.target != "/") return failed("the target volume is invalid: " + options.target);

    printf("installer: Package name is %s\n", packageName(options.pkg).c_str());
    printf("installer: Installing at base path /\n");
    phase(options, "Preparing for installation...");
    installer::PackageArchive package(options.pkg);
    // The package is checked in full before extractTo writes anything.
    std::string problem = package.check(QUILLMAR_SYSTEM_ROOT);
    if (!problem.empty()) return failed(problem);

    phase(options, "Preparing the disk...");
    phase(options, "Writing files...");
    if (options.dumplog) fprintf(stderr, "installer: writing files of %s\n", options.pkg.c_str());
    // Flushed so the line above is out before extractTo writes to the descriptor directly.
    fflush(stderr);
    // -1 means no detailed log.
    problem = package.extractTo(QUILLMAR_SYSTEM_ROOT, options.dumplog ? STDERR_FILENO : -1);
    if (!problem.empty()) return failed(problem);
    phase(options, "Finishing the Installation...");
    // "%%" prints a literal percent sign.
    if (options.verbose) printf("installer:%%100.000000\n");
    phase(options, "The software was successfully installed.");
    printf("installer: The install was successful.\n");
    return 0;
}
