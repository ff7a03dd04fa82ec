/*
 * Builds and runs the quillmar-host command line for a test. runHost writes the page script to a
 * temporary file, hostCommand turns the HostRun settings into arguments, and the process runs with
 * a deadline while its output and exit status are collected.
 */
#include "tests/support/HostRun.h"

#include <sstream>

#include "platform/services/macpaths.h"
#include "tests/support/TempDir.h"

namespace quillmar::testing {

std::string hostProgram() {
    return QUILLMAR_HOST_PROGRAM;
}
std::string siteProgram() {
    return QUILLMAR_SITE_PROGRAM;
}
std::string systemPluginsDir() {
    return QM_PATH_INTERNET_PLUGINS;
}

std::vector<std::string> hostCommand(const HostRun& run, const std::string& pageFile) {
    std::vector<std::string> command = {
        hostProgram(), "--page", pageFile, "--plugins-dir",
        run.pluginsDir.empty() ? systemPluginsDir() : run.pluginsDir};
    if (run.timeoutSeconds > 0) {
        std::ostringstream seconds;
        seconds << run.timeoutSeconds;
        command.push_back("--timeout");
        command.push_back(seconds.str());
    }
    if (!run.pageUrl.empty()) {
        command.push_back("--page-url");
        command.push_back(run.pageUrl);
    }
    command.insert(command.end(), run.arguments.begin(), run.arguments.end());
    return command;
}

ProcessResult runHost(const HostRun& run) {
    TempDir dir;
    const std::string page = dir.write("page.js", run.page);
    // The limit is the host's timeout plus one minute: 60 seconds gives 120000 ms. When the
    // timeout is not positive it assumes 600 seconds, giving 660000 ms.
    const auto limit = std::chrono::milliseconds(
        static_cast<long long>((run.timeoutSeconds > 0 ? run.timeoutSeconds : 600) * 1000) + 60000);
    return runProcess(hostCommand(run, page), run.environment, {}, limit);
}

}  // namespace quillmar::testing
