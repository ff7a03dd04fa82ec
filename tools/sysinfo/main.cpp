// quillmar-sysinfo: prints what the plug-in reports about this computer to the site's log
// server: OS name and version, system type, kernel description, serial and IP address.
//   quillmar-sysinfo [--trace]
// The queries write trace lines (stdout) and system-log lines (stderr) as they do inside the
// plug-in; they are hidden unless --trace is given.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/mac/quillmarutil.h"
#include "tools/cli/CommandLine.h"

namespace {

struct Report {
    std::string osName, osVersion, systemType, osInfo, serial, ipAddress;
};

Report query() {
    Report report;
    report.osName = quillmarutil::getOSName();
    report.osVersion = quillmarutil::getOSVersion();
    report.systemType = quillmarutil::getSystemType();
    report.osInfo = quillmarutil::getOSInfo();
    report.serial = quillmarutil::getSerial();
    report.ipAddress = quillmarutil::getIPAddress();
    return report;
}

// Runs the queries with standard output and standard error sent to /dev/null.
Report queryQuietly() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool redirected = savedOut >= 0 && savedErr >= 0 && null >= 0 &&
                            dup2(null, STDOUT_FILENO) >= 0 && dup2(null, STDERR_FILENO) >= 0;
    Report report = query();
    std::fflush(stdout);
    std::fflush(stderr);
    if (redirected) {
        dup2(savedOut, STDOUT_FILENO);
        dup2(savedErr, STDERR_FILENO);
    }
    for (int fd : {savedOut, savedErr, null})
        if (fd >= 0) close(fd);
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    bool trace = false;
    auto app = quillmar::cli::makeCommandLine(
        "quillmar-sysinfo",
        "Prints what the plug-in reports about this computer to the site's log server.");
    app->add_flag("--trace", trace,
                  "also show the queries' trace lines (standard output)\n"
                  "and system-log lines (standard error)");
    if (const auto status = quillmar::cli::parseCommandLine(*app, argc, argv)) return *status;
    const Report report = trace ? query() : queryQuietly();
    std::printf("OS name:     %s\n", report.osName.c_str());
    std::printf("OS version:  %s\n", report.osVersion.c_str());
    std::printf("System type: %s\n", report.systemType.c_str());
    std::printf("Kernel:      %s\n", report.osInfo.c_str());
    std::printf("Serial:      %s\n", report.serial.c_str());
    std::printf("IP address:  %s\n", report.ipAddress.c_str());
    return 0;
}
