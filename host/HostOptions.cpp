/*
 * Turns the arguments after the program name into a HostOptions, starting from the defaults (the
 * platform's internet plug-ins folder and kDefaultUserAgent) and overwriting them in argument
 * order, so a repeated option keeps its last value. Parsing stops at the first bad argument with a
 * message in `error`; --help also stops it but clears `error`, so a caller tells help from failure
 * by whether `error` is empty. usageText documents the same options and exit codes.
 */
#include "host/HostOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/compat/macpaths.h"

namespace quillmar::host {

const char kDefaultUserAgent[] =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/537.78.2 (KHTML, like Gecko) "
    "Version/7.0.6 Safari/537.78.2";

const char* usageText() {
    return "usage: quillmar-host --page PAGE.js [--plugins-dir DIR] [--user-agent UA]\n"
           "                     [--confirm yes|no] [--timeout SECONDS] [--stall-timeout SECONDS]\n"
           "                     [--no-coregraphics] [--no-cocoa] [--stream-costs FILE]\n"
           "Runs PAGE.js as a web page in a browser that loads the NPAPI plug-ins of DIR\n"
           "(default: " QM_PATH_INTERNET_PLUGINS
           ").\n"
           "--stream-costs appends one JSON line per stream to FILE: its bytes, wall-clock and\n"
           "CPU time, and the CPU time inside the plug-in's stream calls.\n"
           "Exit status: the page's host.exit(code); else 0 when the page finished, 1 when it\n"
           "threw an error, 2 for a bad command line, 124 when the time limit ran out.\n";
}

std::optional<HostOptions> parseHostOptions(int argc, const char* const* argv, std::string& error) {
    HostOptions options;
    options.pluginsDir = QM_PATH_INTERNET_PLUGINS;
    options.userAgent = kDefaultUserAgent;
    // Index 0 is already the first option: the caller passes the arguments without the program
    // name.
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        // --help wins wherever it appears, even after options that parsed; everything parsed so
        // far is dropped.
        if (option == "--help" || option == "-h") {
            error.clear();
            return std::nullopt;
        }
        // The two flags take no value, so they are matched before the value check below and still
        // work as the last argument.
        if (option == "--no-coregraphics") {
            options.coreGraphics = false;
            continue;
        }
        if (option == "--no-cocoa") {
            options.cocoa = false;
            continue;
        }
        // Every other argument consumes the next one as its value. With none left, an argument
        // starting with "--" reads as an option missing its value ("--page" gives "--page needs a
        // value"), anything else as a stray word ("foo" gives "unknown argument foo").
        if (i + 1 >= argc) {
            error = option.rfind("--", 0) == 0 ? option + " needs a value"
                                               : "unknown argument " + option;
            return std::nullopt;
        }
        // The value is taken as is, even when it starts with "--": "--user-agent --x" sets the
        // agent to "--x".
        const std::string value = argv[++i];
        if (option == "--page") {
            options.page = value;
        } else if (option == "--plugins-dir") {
            options.pluginsDir = value;
        } else if (option == "--user-agent") {
            options.userAgent = value;
        } else if (option == "--confirm") {
            // Only the exact words count: "Yes" or "y" are refused.
            if (value != "yes" && value != "no") {
                error = "--confirm takes yes or no";
                return std::nullopt;
            }
            options.confirm = value == "yes";
        } else if (option == "--timeout") {
            char* end = nullptr;
            errno = 0;
            // Accepted only when the whole text is a number: "1.5" gives 1.5 seconds, "1.5s" fails
            // on the trailing character, "inf" and "nan" fail the finiteness test, and anything
            // above a million seconds is refused.
            const double seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) ||
                seconds < 0 || seconds > 1e6) {
                error = "--timeout takes a number of seconds";
                return std::nullopt;
            }
            options.timeoutSeconds = seconds;
        } else if (option == "--stream-costs") {
            options.streamCostsFile = value;
        } else if (option == "--stall-timeout") {
            char* end = nullptr;
            errno = 0;
            // Base 10 and whole: "30" passes, "1.5" stops at the dot and is refused; the upper
            // bound is one day.
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || seconds < 0 || seconds > 86400) {
                error = "--stall-timeout takes a whole number of seconds";
                return std::nullopt;
            }
            options.stallSeconds = seconds;
        } else {
            error = "unknown option " + option;
            return std::nullopt;
        }
    }
    // Checked only after the loop, so --page may come anywhere; an empty value ("--page ''") is
    // refused here too.
    if (options.page.empty()) {
        error = "--page is required";
        return std::nullopt;
    }
    return options;
}

}  // namespace quillmar::host
