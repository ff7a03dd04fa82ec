// quillmar-site: serves a folder and the site's two log paths on 127.0.0.1 until interrupted.
#include <csignal>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/site/SiteServer.h"

namespace {

// Printed on standard error with status 2 for any usage error, and on standard output for --help.
const char kUsage[] =
    "usage: quillmar-site [--port N] [--root DIR] [--reports FILE|-]\n"
    "                     [--client-info-path PATH] [--install-log-path PATH]\n"
    "                     [--status PATH=CODE] [--drop PATH=BYTES] [--announce PATH=BYTES]\n"
    "                     [--trickle PATH=BYTES/MS]\n"
    "                     [--body PATH=TEXT] [--redirect PATH=URL] [--chunked PATH]\n"
    "Prints its base URL on the first line of standard output, then serves until SIGINT or\n"
    "SIGTERM. Reports go to standard output unless --reports names a file.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using quillmar::site::Fault;
    quillmar::site::SiteOptions options;
    options.reportsFile = "-";
    int port = 0;
    std::map<std::string, Fault> faults;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option but --help takes one value, so an option in last place is a usage error.
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (option == "--port") {
            char* end = nullptr;
            const long number = std::strtol(value.c_str(), &end, 10);
            // The whole value must be a number from 0 to 65535; "80x" stops strtol at 'x' and is
            // refused.
            if (*end != '\0' || number < 0 || number > 65535) return usage();
            port = static_cast<int>(number);
        } else if (option == "--root") {
            options.root = value;
        } else if (option == "--reports") {
            options.reportsFile = value;
        } else if (option == "--client-info-path") {
            options.clientInfoPath = value;
        } else if (option == "--install-log-path") {
            options.installLogPath = value;
        } else if (option == "--chunked") {
            quillmar::site::applyFaultSetting(faults[value], "chunked", "");
        } else if (option.rfind("--", 0) == 0) {
            const auto equals = value.find('=');
            if (equals == std::string::npos) return usage();
            const std::string path = value.substr(0, equals);
            // A setting applyFaultSetting does not accept ends the run with an error line and the
            // usage text.
            if (!quillmar::site::applyFaultSetting(faults[path], option.substr(2),
                                                   value.substr(equals + 1))) {
                std::fprintf(stderr, "quillmar-site: bad value for %s: %s\n", option.c_str(),
                             value.c_str());
                return usage();
            }
        } else {
            return usage();
        }
    }

    // The serving threads inherit this mask, so the signals reach only sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    quillmar::site::SiteServer server(options);
    // Faults are set before start, so the first request already sees them.
    for (const auto& [path, fault] : faults) server.setFault(path, fault);
    if (server.start(port) < 0) {
        std::fprintf(stderr, "quillmar-site: cannot listen on 127.0.0.1:%d or open %s\n", port,
                     options.reportsFile.c_str());
        return 1;
    }
    // The base URL is flushed at once so a process reading this through a pipe gets it while the
    // server keeps running.
    std::printf("%s/\n", server.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    // The main thread sleeps here until SIGINT or SIGTERM, then stops the server and exits with
    // status 0.
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
