#pragma once
// quillmar-host's command line.
#include <optional>
#include <string>

namespace quillmar::host {

struct HostOptions {
    std::string page;        // the page script (required)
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
    // Where each stream's costs are appended, one JSON line per stream ("": not measured).
    std::string streamCostsFile;
};

// The default user agent: a Safari of the era of the NPAPI plug-ins on a Mac.
extern const char kDefaultUserAgent[];

// Parses the arguments after the program name. On failure returns nothing and sets `error`
// (empty for --help, whose text is usageText()).
std::optional<HostOptions> parseHostOptions(int argc, const char* const* argv, std::string& error);
const char* usageText();

}  // namespace quillmar::host
