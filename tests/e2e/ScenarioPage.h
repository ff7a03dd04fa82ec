#pragma once
// The one page every scenario runs, in quillmar-host (a script) or in the real browser (an HTML
// page served by the site). Each page callback and each answer of the plug-in is one console
// line "PAGE <name> <value>", in the order it happened.
#include <string>

#include "tests/e2e/RunOptions.h"

namespace quillmar::e2e {

// What starts a page's console line.
inline constexpr char kPageLinePrefix[] = "PAGE ";

// The page script for quillmar-host; it ends by itself once the page has nothing more to do.
std::string hostPage(const std::string& siteBase, const std::string& axinfo,
                     const RunOptions& options);
// The web page for the real browser: the plug-in is an <embed> element, and the page closes
// its window when the run is complete (or, with closeAfterScript, once its script has run).
std::string browserPage(const std::string& siteBase, const std::string& axinfo,
                        const RunOptions& options);

// `text` as a JavaScript string literal.
std::string jsString(const std::string& text);

}  // namespace quillmar::e2e
