#include "testbed/browser/TitleSnapshots.h"

#include <QTimer>

#include "testbed/browser/PageImage.h"

namespace quillmar::browser {

TitleSnapshots::TitleSnapshots(QWebView& view, std::string prefix)
    : m_view(view), m_prefix(std::move(prefix)) {
    connect(&m_view, &QWebView::titleChanged, this, [this] { titleChanged(); });
    connect(&m_view, &QWebView::loadStarted, this, [this] { m_loaded = false; });
    // A title set while the page loads (its <title>, its onload script) is pictured once the
    // page stands: before that there is nothing to see.
    connect(&m_view, &QWebView::loadFinished, this, [this] {
        m_loaded = true;
        if (m_pending) take();
    });
}

// The title changes inside the page's script, often inside a plug-in's call into the page: the
// picture is taken once control is back in the event loop, where painting is safe and shows
// what the script has done. Changes in one go make one picture.
void TitleSnapshots::titleChanged() {
    if (m_pending) return;
    m_pending = true;
    if (m_loaded) QTimer::singleShot(0, this, [this] { take(); });
}

void TitleSnapshots::take() {
    if (!m_pending) return;
    m_pending = false;
    savePageImage(m_view, m_prefix + "-" + std::to_string(++m_taken) + ".png");
}

}  // namespace quillmar::browser
