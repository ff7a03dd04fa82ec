#pragma once
// quillmar-host's command line.
#include <memory>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace quillmar::host {

struct HostOptions {
    std::string page;  // the page script (required)
    // The page's address: location.href, and the base of the plug-ins' relative requests
    // ("": the page file's file:// address).
    std::string pageUrl;
    std::string pluginsDir;  // the plug-in folder
    std::string userAgent;
    // The answer to every confirmation; unset: ask on the terminal when standard input is one,
    // else answer no.
    std::optional<bool> confirm;
    double timeoutSeconds = 0;  // 0: no limit
    // A transfer that receives nothing for this long fails, as a browser gives up on a stalled
    // server (0: never).
    long stallSeconds = 60;
    bool coreGraphics = true;  // whether the CoreGraphics drawing model is offered
    bool cocoa = true;         // whether the Cocoa event model is offered
    // host.destroy() inside a script call destroys the instance once the call has returned,
    // instead of at once as WebKit does.
    bool queuedDestroy = false;
    // Where each stream's costs are appended, one JSON line per stream ("": not measured).
    std::string streamCostsFile;
};

// The default user agent: a Safari of the era of the NPAPI plug-ins on a Mac.
extern const char kDefaultUserAgent[];

// quillmar-host's command line (parse it with quillmar::cli::parseCommandLine). It gives
// `options` the defaults and fills it as it parses, so `options` must outlive it.
std::unique_ptr<CLI::App> hostCommandLine(HostOptions& options);

}  // namespace quillmar::host
