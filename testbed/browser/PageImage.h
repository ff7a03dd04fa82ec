#pragma once
// A PNG of the page as the view shows it now.
#include <QWebView>
#include <string>

namespace quillmar::browser {

// Writes the picture to `path`; false (with a line on standard error) when it cannot.
bool savePageImage(QWebView& view, const std::string& path);

}  // namespace quillmar::browser
