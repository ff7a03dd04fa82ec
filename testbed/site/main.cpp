// quillmar-site: serves a folder and the site's two log paths on 127.0.0.1 until interrupted.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tools/cli/CommandLine.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/Refusal.h"
#include "testbed/site/SiteServer.h"

namespace {

using quillmar::site::Fault;

// The faults a test can ask for on the command line, each as PATH=VALUE (see Fault).
struct FaultOption {
    // kind becomes the option name after "--" and is also the kind passed to applyFaultSetting;
    // valueName is shown as the option's type name in the help.
    const char* kind;
    const char* valueName;
    const char* description;
};

// The loop in main turns each entry into one repeatable option; "chunked" takes a bare path rather
// than PATH=VALUE, so it is added separately.
const FaultOption kFaultOptions[] = {
    {"status", "PATH=CODE", "answer PATH with this HTTP status (100 to 599)"},
    {"drop", "PATH=BYTES", "announce the whole body, send BYTES, close"},
    {"announce", "PATH=BYTES", "announce BYTES, send the whole body"},
    {"trickle", "PATH=BYTES/MS",
     "send pieces of BYTES (1 to 1048576), each after\n"
     "MS milliseconds (0 to 60000)"},
    {"body", "PATH=TEXT", "answer PATH with TEXT"},
    {"redirect", "PATH=URL", "answer PATH with 302 Found to URL"},
};

// Splits at the first '=', so "/a=b=c" gives path "/a" and value "b=c"; without any '=' it returns
// false and leaves path and value as they were.
bool splitSetting(const std::string& setting, std::string& path, std::string& value) {
    const auto equals = setting.find('=');
    if (equals == std::string::npos) return false;
    path = setting.substr(0, equals);
    value = setting.substr(equals + 1);
    return true;
}

// Refuses a setting that does not read, so that a mistyped fault stops the start instead of
// leaving a test to run against a well-behaved site.
CLI::Validator faultSetting(const std::string& kind) {
    // A non-empty returned string is the error message and an empty one accepts the setting; the
    // empty description keeps the validator out of the help text.
    return CLI::Validator(
        [kind](std::string& setting) -> std::string {
            std::string path, value;
            // The setting is tried on a throwaway Fault, so a refused value never touches the real
            // fault map.
            Fault scratch;
            if (!splitSetting(setting, path, value) ||
                !quillmar::site::applyFaultSetting(scratch, kind, value)) {
                return "\"" + setting + "\" is not a valid setting";
            }
            return {};
        },
        "");
}

}  // namespace

int main(int argc, char** argv) {
    quillmar::site::SiteOptions options;
    // "-" is the default shown in the help by capture_default_str and stands for standard output.
    options.reportsFile = "-";
    int port = 0;
    // Keyed by path, so several fault options naming the same path build up one Fault.
    std::map<std::string, Fault> faults;

    auto app = quillmar::cli::makeCommandLine(
        "quillmar-site",
        "Serves a folder and the site's log paths on 127.0.0.1. Prints its base URL on the first\n"
        "line of standard output, then serves until SIGINT or SIGTERM.");
    // Values outside 0 to 65535 are refused during parsing, before start ever sees them.
    app->add_option("--port", port, "the port (0: a free one)")
        ->check(CLI::Range(0, 65535).description(""))
        ->type_name("N")
        ->capture_default_str();
    app->add_option("--root", options.root, "the folder served at / (default: none)")
        ->type_name("DIR");
    app->add_option("--reports", options.reportsFile,
                    "append each install report as a JSON line here\n(-: standard output)")
        ->type_name("FILE|-")
        ->capture_default_str();
    app->add_option("--client-info-path", options.clientInfoPath,
                    "the path answering the client-information report")
        ->type_name("PATH")
        ->capture_default_str();
    app->add_option("--install-log-path", options.installLogPath,
                    "the path recording install reports")
        ->type_name("PATH")
        ->capture_default_str();
    for (const FaultOption& fault : kFaultOptions) {
        const std::string kind = fault.kind;
        app->add_option_function<std::vector<std::string>>(
               "--" + kind,
               [&faults, kind](const std::vector<std::string>& settings) {
                   for (const std::string& setting : settings) {
                       std::string path, value;
                       splitSetting(setting, path, value);
                       quillmar::site::applyFaultSetting(faults[path], kind, value);
                   }
               },
               fault.description)
            ->check(faultSetting(kind))
            ->type_name(fault.valueName)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    app->add_option_function<std::vector<std::string>>(
           "--chunked",
           [&faults](const std::vector<std::string>& paths) {
               for (const std::string& path : paths)
                   quillmar::site::applyFaultSetting(faults[path], "chunked", "");
           },
           "send PATH chunked, announcing no length")
        ->type_name("PATH")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app->footer("Fault options may be given more than once, for several paths.");
    // A returned status, for help or a parse error, ends the program with it; an empty one lets
    // startup continue.
    if (const auto status = quillmar::cli::parseCommandLine(*app, argc, argv)) return *status;

    // The serving threads inherit this mask, so the signals reach only sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must come before the server is constructed or started; a thread created earlier would
    // keep its old mask and could take SIGINT with its default action.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A root that is no folder would answer 404 to everything, as if the site were empty.
    if (!options.root.empty()) {
        // An empty reason means the folder can be read.
        const std::string reason = quillmar::cli::unreadableFolderReason(options.root);
        if (!reason.empty())
            return quillmar::cli::refuseInput(std::cerr, "quillmar-site", options.root, reason);
    }
    quillmar::site::SiteServer server(options);
    // Checked before start, so a --reports file that cannot be opened ends the program before
    // anything listens.
    if (!server.reportsOpen()) {
        return quillmar::cli::refuseInput(std::cerr, "quillmar-site", options.reportsFile,
                                          "cannot be opened to append reports");
    }
    // Faults are installed before start, so even the first request sees them.
    for (const auto& [path, fault] : faults) server.setFault(path, fault);
    // The message guesses the cause only from whether a port was asked for.
    if (server.start(port) < 0) {
        std::fprintf(stderr, "quillmar-site: cannot listen on 127.0.0.1:%d: %s\n", port,
                     port == 0 ? "no free port" : "the port is in use or not allowed");
        return 1;
    }
    // The flush is needed because standard output to a pipe is fully buffered, and a test waiting
    // for the first line would otherwise block.
    std::printf("%s/\n", server.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    // Blocks until SIGINT or SIGTERM is pending; received records which one but is not used, and
    // both lead to the same stop.
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
