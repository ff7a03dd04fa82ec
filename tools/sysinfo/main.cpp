// quillmar-sysinfo: prints what the plug-in reports about this computer to the site's log
// server: OS name and version, system type, kernel description, serial and IP address.
//   quillmar-sysinfo [--trace]
// The queries write trace lines (stdout) and system-log lines (stderr) as they do inside the
// plug-in; they are hidden unless --trace is given.
#include <cstdio>
#include <string>

#include "common/Trace.h"
#include "platform/services/SystemLog.h"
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

}  // namespace

int main(int argc, char** argv) {
    bool showTrace = false;
    auto app = quillmar::cli::makeCommandLine(
        "quillmar-sysinfo",
        "Prints what the plug-in reports about this computer to the site's log server.");
    app->add_flag("--trace", showTrace,
                  "also show the queries' trace lines (standard output)\n"
                  "and system-log lines (standard error)");
    if (const auto status = quillmar::cli::parseCommandLine(*app, argc, argv)) return *status;
    if (!showTrace) {
        Trace::discard();
        macos::showSystemLog(false);
    }
    const Report report = query();
    std::printf("OS name:     %s\n", report.osName.c_str());
    std::printf("OS version:  %s\n", report.osVersion.c_str());
    std::printf("System type: %s\n", report.systemType.c_str());
    std::printf("Kernel:      %s\n", report.osInfo.c_str());
    std::printf("Serial:      %s\n", report.serial.c_str());
    std::printf("IP address:  %s\n", report.ipAddress.c_str());
    return 0;
}
