/*
 * Builds the host's command line with the CLI11 library. Each option binds by reference to a field
 * of the caller's HostOptions, which is why those options must outlive the returned app. Defaults
 * are written into the fields before the options bind, so an option left off the command line
 * keeps its default. Shared helpers add the page, confirmation and timeout options, and a
 * page-address check rejects bad --page-url values before the run starts.
 */
#include "testbed/host/HostOptions.h"

#include "testbed/host/PageAddress.h"
#include "platform/services/macpaths.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/SharedOptions.h"

namespace quillmar::host {

const char kDefaultUserAgent[] =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/537.78.2 (KHTML, like Gecko) "
    "Version/7.0.6 Safari/537.78.2";

std::unique_ptr<CLI::App> hostCommandLine(HostOptions& options) {
    // These defaults are set before the options are added, since the --plugins-dir help text below
    // is built from the value at that point.
    options.pluginsDir = QM_PATH_INTERNET_PLUGINS;
    options.userAgent = kDefaultUserAgent;
    auto app = quillmar::cli::makeCommandLine(
        "quillmar-host",
        "Runs PAGE.js as a web page in a browser that loads the NPAPI plug-ins of a folder.");
    quillmar::cli::addRequiredPath(*app, "--page", options.page, "the page script", "PAGE.js");
    app->add_option("--page-url", options.pageUrl,
                    "the page's address: location.href and the base\nof the plug-ins' relative "
                    "requests (default:\nthe page file's file:// address)")
        ->check(CLI::Validator(
            [](const std::string& value) {
                // CLI11 treats an empty string as success and any other text as the error message.
                return PageAddress::parse(value) ? std::string()
                                                 : "not an absolute http, https or file address";
            },
            ""))
        ->type_name("URL");
    app->add_option("--plugins-dir", options.pluginsDir,
                    "the plug-in folder (default:\n" + options.pluginsDir + ")")
        ->type_name("DIR");
    app->add_option("--user-agent", options.userAgent, "the user agent (default: a Safari 7)")
        ->type_name("UA");
    quillmar::cli::addConfirmOption(
        *app, options.confirm,
        "the answer to every confirmation\n(default: ask on a terminal, else no)");
    quillmar::cli::addTimeoutOption(*app, options.timeoutSeconds, 1e6,
                                    "stop the run after this long\n(0 to 1000000; 0: never)");
    // capture_default_str lets the help show the starting value, 60 seconds.
    app->add_option("--stall-timeout", options.stallSeconds,
                    "fail a transfer that receives nothing this\nlong (0 to 86400; 0: never)")
        ->check(CLI::Range(0L, 86400L).description(""))
        ->type_name("SECONDS")
        ->capture_default_str();
    // These two flags can only turn a model off; neither has a form that turns it on.
    app->add_flag_callback(
        "--no-coregraphics", [&options] { options.coreGraphics = false; },
        "do not offer the CoreGraphics drawing model");
    app->add_flag_callback(
        "--no-cocoa", [&options] { options.cocoa = false; }, "do not offer the Cocoa event model");
    // Present sets the field to true; absent leaves it false.
    app->add_flag("--queued-destroy", options.queuedDestroy,
                  "destroy an instance from host.destroy() after the\ncurrent call into the "
                  "page, not inside it");
    app->add_option("--stream-costs", options.streamCostsFile,
                    "append one JSON line per stream to FILE: its\nbytes, wall-clock and CPU "
                    "time, and the CPU\ntime inside the plug-in's stream calls")
        ->type_name("FILE");
    app->footer(
        "Exit status: the page's host.exit(code); else 0 when the page finished, 1 when it threw\n"
        "an error or the page file cannot be read, 2 for a bad command line, 124 when the time\n"
        "limit ran out.");
    return app;
}

}  // namespace quillmar::host
