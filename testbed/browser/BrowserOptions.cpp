#include "testbed/browser/BrowserOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/services/macpaths.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/SharedOptions.h"

namespace quillmar::browser {

namespace {

// An address the browser can load as written. A word without a scheme would be taken as a
// relative address, never load, and leave the run waiting for its time limit.
CLI::Validator loadableAddress() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            const size_t colon = value.find(':');
            const std::string scheme = colon == std::string::npos ? "" : value.substr(0, colon);
            const bool hierarchical = scheme == "http" || scheme == "https" || scheme == "file";
            if ((hierarchical && value.compare(colon, 3, "://") == 0) || scheme == "about" ||
                scheme == "data")
                return {};
            return "\"" + value +
                   "\" is not an address to load (http://, https://, file://, about: or data:)";
        },
        "");
}

// The bridge is copied for every bundle and loaded by WebKit as a plug-in: a file that is no
// shared object would only show up as plug-ins that never appear.
CLI::Validator sharedObject() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            std::ifstream file(path, std::ios::binary);
            char magic[4] = {};
            if (!file.read(magic, sizeof magic) || std::memcmp(magic,
                                                               "\x7f"
                                                               "ELF",
                                                               4) != 0)
                return "\"" + path + "\" is not a shared object (ELF)";
            return {};
        },
        "");
}

// A file the run will write at its end: its folder must exist and take files now, or the run
// would end "successfully" without it.
CLI::Validator writableTarget() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            const size_t slash = path.rfind('/');
            const std::string folder =
                slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
            struct stat status;
            if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                return "\"" + path + "\": the folder " + folder + " does not exist";
            if (::access(folder.c_str(), W_OK) != 0)
                return "\"" + path + "\": the folder " + folder + " cannot be written";
            return {};
        },
        "");
}

}  // namespace

std::unique_ptr<CLI::App> browserCommandLine(BrowserOptions& options) {
    options.pluginsDir = QM_PATH_INTERNET_PLUGINS;
    options.bridge = QUILLMAR_BRIDGE_DEFAULT;
    auto app = quillmar::cli::makeCommandLine(
        "quillmar-browser",
        "Loads a page in WebKit with JavaScript and plug-ins on; the Mac plug-in bundles of a\n"
        "folder reach it through the bridge.");
    CLI::Option* url = app->add_option("URL", options.url, "the address of the page to load")
                           ->check(loadableAddress())
                           ->type_name("");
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
        ->check(writableTarget())
        ->type_name("FILE");
    app->add_option("--screenshots", options.screenshots,
                    "write PREFIX-1.png, PREFIX-2.png, ... each\ntime the page changes its title")
        ->check(writableTarget())
        ->type_name("PREFIX");
    app->add_option("--plugins-dir", options.pluginsDir,
                    "the Mac plug-in folder (default:\n" + options.pluginsDir + ")")
        ->type_name("DIR");
    app->add_option("--user-agent", options.userAgent, "the user agent (default: WebKit's own)")
        ->type_name("UA");
    app->add_option("--bridge", options.bridge,
                    "the bridge shared object (default:\n" + options.bridge + ")")
        ->check(CLI::ExistingFile.description(""))
        ->check(sharedObject())
        ->type_name("FILE");
    app->add_option("--download-to", options.downloadTo,
                    "download the address into FILE through the\nbrowser's network stack "
                    "instead of loading it")
        ->type_name("FILE");
    // Checked here rather than with CLI11's excludes(), which would print itself into the help.
    app->final_callback([url, exportDir] {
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
