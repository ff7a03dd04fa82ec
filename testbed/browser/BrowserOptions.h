#pragma once
// quillmar-browser's command line.
#include <memory>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace quillmar::browser {

struct BrowserOptions {
    std::string url;
    std::optional<bool> confirmAnswer;  // --confirm yes|no; unset: ask (a dialog) or answer no
    double timeoutSeconds = 0;          // 0: no time limit
    std::string screenshot;             // PNG written at the end
    std::string screenshots;            // PREFIX of a PNG per title change (PREFIX-N.png)
    std::string pluginsDir;             // the Mac plug-in folder
    std::string exportDir;              // --export-plugins DIR: write the folder and exit
    std::string userAgent;              // "": WebKit's own
    std::string bridge;                 // the bridge shared object copied for every bundle
    std::string downloadTo;             // --download-to FILE: save URL there, load no page
};

// quillmar-browser's command line (parse it with quillmar::cli::parseCommandLine). It gives
// `options` the defaults and fills it as it parses, so `options` must outlive it. A page address
// or --export-plugins is required, not both.
std::unique_ptr<CLI::App> browserCommandLine(BrowserOptions& options);

}  // namespace quillmar::browser
