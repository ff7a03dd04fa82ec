#pragma once
// quillmar-browser's command line.
#include <optional>
#include <string>

namespace quillmar::browser {

struct BrowserOptions {
    std::string url;
    std::optional<bool> confirmAnswer;  // --confirm yes|no; unset: ask (a dialog) or answer no
    double timeoutSeconds = 0;          // 0: no time limit
    std::string screenshot;             // PNG written at the end
    std::string screenshots;            // PREFIX of a PNG per title change (PREFIX-N.png)
    std::string pluginsDir;             // the Mac plug-in folder; "" is the system root's
    std::string exportDir;              // --export-plugins DIR: write the folder and exit
    std::string userAgent;
    std::string bridge;                 // the bridge shared object copied for every bundle
};

enum class ParseOutcome { Run, Exit };

// Parses argv. On --help or --version prints to standard output and gives Exit with status 0;
// on a bad command line prints one line to standard error and gives Exit with status 2.
ParseOutcome parseBrowserOptions(int argc, char** argv, BrowserOptions& options, int& status);

}  // namespace quillmar::browser
