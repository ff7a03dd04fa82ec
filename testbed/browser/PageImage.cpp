/*
 * Renders the main frame into a white ARGB image the size of the view and saves it as PNG, so
 * parts the page leaves transparent show as white.
 */
#include "testbed/browser/PageImage.h"

#include <QImage>
#include <QPainter>
#include <QWebFrame>
#include <cstdio>

namespace quillmar::browser {

bool savePageImage(QWebView& view, const std::string& path) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.page()->mainFrame()->render(&painter);
    painter.end();
    if (!image.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "quillmar-browser: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace quillmar::browser
