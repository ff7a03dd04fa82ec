/*
 * Builds the CLI11 command line of quillmar-browser, binding the positional URL and each option
 * straight to a field of options, so options must outlive the parse. Defaults are stored in the
 * fields before the options are added, so the help can quote them and they remain when an option
 * is not given. A final callback, run after parsing, demands exactly one of a page address and
 * --export-plugins.
 */
#include "tools/browser/BrowserOptions.h"

#include "platform/services/macpaths.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/SharedOptions.h"

namespace quillmar::browser {

std::unique_ptr<CLI::App> browserCommandLine(BrowserOptions& options) {
    // Set before add_option so the help strings of --plugins-dir and --bridge can include these
    // defaults.
    options.pluginsDir = QM_PATH_INTERNET_PLUGINS;
    options.bridge = QUILLMAR_BRIDGE_DEFAULT;
    auto app = quillmar::cli::makeCommandLine(
        "quillmar-browser",
        "Loads a page in WebKit with JavaScript and plug-ins on; the Mac plug-in bundles of a\n"
        "folder reach it through the bridge.");
    CLI::Option* url =
        app->add_option("URL", options.url, "the address of the page to load")->type_name("");
    CLI::Option* exportDir =
        app->add_option("--export-plugins", options.exportDir,
                        "write the Linux plug-in folder for the Mac\nplug-in folder into DIR "
                        "and exit")
            ->type_name("DIR");
    quillmar::cli::addConfirmOption(
        *app, options.confirmAnswer,
        "the answer to every confirmation\n(default: a dialog with a display, else no)");
    quillmar::cli::addTimeoutOption(
        *app, options.timeoutSeconds, 86400,
        "give up on the page after this long, exit\nstatus 124 (0 to 86400; 0: never)");
    app->add_option("--screenshot", options.screenshot, "write a PNG of the page at the end")
        ->type_name("FILE");
    app->add_option("--screenshots", options.screenshots,
                    "write PREFIX-1.png, PREFIX-2.png, ... each\ntime the page changes its title")
        ->type_name("PREFIX");
    app->add_option("--plugins-dir", options.pluginsDir,
                    "the Mac plug-in folder (default:\n" + options.pluginsDir + ")")
        ->type_name("DIR");
    app->add_option("--user-agent", options.userAgent, "the user agent (default: WebKit's own)")
        ->type_name("UA");
    app->add_option("--bridge", options.bridge,
                    "the bridge shared object (default:\n" + options.bridge + ")")
        ->check(CLI::ExistingFile.description(""))
        ->type_name("FILE");
    app->add_option("--download-to", options.downloadTo,
                    "download the address into FILE through the\nbrowser's network stack "
                    "instead of loading it")
        ->type_name("FILE");
    // Checked here rather than with CLI11's excludes(), which would print itself into the help.
    app->final_callback([url, exportDir] {
        // count() is how often an argument was given: a command line with neither fails the first
        // test, and a URL together with --export-plugins DIR fails the second.
        if (url->count() == 0 && exportDir->count() == 0)
            throw CLI::ValidationError("a page address or --export-plugins DIR is required");
        if (url->count() != 0 && exportDir->count() != 0)
            throw CLI::ValidationError("--export-plugins takes no page address");
    });
    app->footer(
        "Without DISPLAY it runs on an X server of its own (Xvfb). Exit status: 0 when the page\n"
        "closed its window, 1 when the first page cannot be loaded, 2 for a bad command line,\n"
        "124 when the time limit ran out.");
    return app;
}

}  // namespace quillmar::browser
