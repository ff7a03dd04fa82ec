// quillmar-reports: the site's log server, until interrupted.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/cli/CommandLine.h"
#include "tools/reports/ReportsServer.h"

namespace {

// The token is read from a file, so that it shows in no process list.
bool readToken(const std::string& file, std::string& token) {
    // Example: a file holding the token and a line end gives the token alone; a file that is
    // empty, or holds only line ends, is refused.
    std::ifstream in(file);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    token = text.str();
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return !token.empty();
}

// "ADDR:PORT", the port from 0 to 65535.
bool splitListenAddress(const std::string& text, std::string& address, int& port) {
    // The last colon splits, so an address that itself holds colons keeps them; a leading colon
    // leaves no address and fails.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string digits = text.substr(colon + 1);
    // At most five digits keeps std::stoi in range; "70000" passes this test and fails the 65535
    // check below, with address and port already written.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    port = std::stoi(digits);
    address = text.substr(0, colon);
    return port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    quillmar::reports::ReportsOptions options;
    std::string dashboardListen;
    std::string tokenFile;

    auto app = quillmar::cli::makeCommandLine(
        "quillmar-reports",
        "The site's log server: answers the plug-in's client-information and install reports,\n"
        "stores each before acknowledging it, and serves a dashboard of them at /. Prints the\n"
        "reports' base URL on the first line of standard output and the dashboard's on the\n"
        "second, then serves until SIGINT or SIGTERM.");
    app->add_option("--database", options.database,
                    "a SQLite file (created when missing) or a PostgreSQL\n"
                    "connection URI (postgresql://USER@HOST:PORT/DB)")
        ->type_name("FILE|URI")
        ->capture_default_str();
    app->add_option("--address", options.address, "the address to listen on")
        ->type_name("ADDR")
        ->capture_default_str();
    app->add_option("--port", options.port, "the port (0: a free one)")
        ->check(CLI::Range(0, 65535).description(""))
        ->type_name("N")
        ->capture_default_str();
    app->add_option("--client-info-path", options.clientInfoPath,
                    "the path answering the client-information report")
        ->type_name("PATH")
        ->capture_default_str();
    app->add_option("--install-log-path", options.installLogPath,
                    "the path storing install reports")
        ->type_name("PATH")
        ->capture_default_str();
    app->add_option("--dashboard", dashboardListen,
                    "serve the dashboard at ADDR:PORT only, apart from the\n"
                    "reports (PORT 0: a free one; default: beside the reports)")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // Only the form is checked here; the split parts are thrown away and taken again
                // after parsing.
                std::string address;
                int port = 0;
                return splitListenAddress(value, address, port)
                           ? std::string()
                           : "\"" + value + "\" is not ADDR:PORT (PORT 0 to 65535)";
            },
            ""))
        ->type_name("ADDR:PORT");
    app->add_option("--dashboard-token-file", tokenFile,
                    "require the token in FILE for the dashboard, as\n"
                    "?token=TOKEN or Authorization: Bearer TOKEN")
        ->type_name("FILE");
    app->add_option("--threads", options.threads, "requests handled at once")
        ->check(CLI::Range(1, 1024).description(""))
        ->type_name("N")
        ->capture_default_str();
    // A returned status ends the program with it, before any option is used.
    if (const auto status = quillmar::cli::parseCommandLine(*app, argc, argv)) return *status;
    if (!dashboardListen.empty()) {
        std::string address;
        // The result is not checked again, since the validator already accepted this same text.
        splitListenAddress(dashboardListen, address, options.dashboardPort);
        options.dashboardAddress = address;
    }
    // A token file that cannot be opened or holds no token stops the program instead of serving
    // the dashboard without a token.
    if (!tokenFile.empty() && !readToken(tokenFile, options.dashboardToken)) {
        std::fprintf(stderr, "quillmar-reports: cannot read a token from %s\n", tokenFile.c_str());
        return 1;
    }

    // The serving threads inherit this mask, so the signals reach only sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    quillmar::reports::ReportsServer server(options);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "quillmar-reports: %s\n", error.c_str());
        return 1;
    }
    // Both URLs are printed with a trailing slash; the flush matters because standard output to a
    // pipe is block-buffered and a reader waits for these two lines.
    std::printf("%s/\n%s/\n", server.baseUrl().c_str(), server.dashboardUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives; which of them arrived is not used.
    sigwait(&stopSignals, &received);
    // The process exits 0 only after stop has committed the waiting reports.
    server.stop();
    return 0;
}
