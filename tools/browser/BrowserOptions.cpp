#include "tools/browser/BrowserOptions.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "platform/compat/macpaths.h"
#include "quillmar_config.h"

namespace quillmar::browser {

ParseOutcome parseBrowserOptions(int argc, char** argv, BrowserOptions& options, int& status) {
    CLI::App app{"quillmar-browser: a WebKit browser that loads Mac plug-in bundles through the "
                 "Quillmar bridge"};
    app.set_version_flag("--version", std::string("quillmar-browser ") + QUILLMAR_VERSION);
    app.add_option("url", options.url, "Address of the page to load");
    std::string confirm;
    app.add_option("--confirm", confirm, "Answer every confirm() of the page")
        ->check(CLI::IsMember({"yes", "no"}));
    app.add_option("--timeout", options.timeoutSeconds,
                   "Seconds before the browser gives up on the page (exit status 124)")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--screenshot", options.screenshot, "Write a PNG of the page at the end");
    app.add_option("--screenshots", options.screenshots,
                   "Write PREFIX-1.png, PREFIX-2.png, ... each time the page changes its title");
    app.add_option("--plugins-dir", options.pluginsDir,
                   "Mac plug-in folder (default: the system root's Library/Internet Plug-Ins)");
    app.add_option("--export-plugins", options.exportDir,
                   "Write the Linux plug-in folder for the Mac plug-in folder into DIR and exit");
    app.add_option("--user-agent", options.userAgent, "User agent the browser sends");
    app.add_option("--bridge", options.bridge, "The bridge shared object")
        ->check(CLI::ExistingFile);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        status = app.exit(done);
        return ParseOutcome::Exit;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "quillmar-browser: %s (see --help)\n", error.what());
        status = 2;
        return ParseOutcome::Exit;
    }
    if (options.url.empty() && options.exportDir.empty()) {
        std::fprintf(stderr, "quillmar-browser: a page address or --export-plugins DIR is needed "
                             "(see --help)\n");
        status = 2;
        return ParseOutcome::Exit;
    }
    if (!confirm.empty()) options.confirmAnswer = confirm == "yes";
    if (options.pluginsDir.empty()) options.pluginsDir = QM_PATH_INTERNET_PLUGINS;
    if (options.bridge.empty()) options.bridge = QUILLMAR_BRIDGE_DEFAULT;
    return ParseOutcome::Run;
}

}  // namespace quillmar::browser
