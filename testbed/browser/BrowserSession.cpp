#include "testbed/browser/BrowserSession.h"

#include <QApplication>
#include <QWebFrame>
#include <QWebSettings>
#include <cstdio>

#include "testbed/browser/PageImage.h"

namespace quillmar::browser {

BrowserSession::BrowserSession(const BrowserOptions& options, PluginFolderSync& folder,
                               bool interactive)
    : m_options(options),
      m_folder(folder),
      m_page(new BrowserPage(options.confirmAnswer, QString::fromStdString(options.userAgent),
                             interactive, &m_view)) {
    m_view.setPage(m_page);
    m_view.resize(1024, 768);
    QWebSettings* settings = m_page->settings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::PluginsEnabled, true);
    // A page ends a session with window.close(), as a page opened by script could.
    settings->setAttribute(QWebSettings::JavascriptCanCloseWindows, true);

    QWebFrame* frame = m_page->mainFrame();
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this,
            [this, frame] { m_folder.attachTo(frame); });
    connect(m_page, &QWebPage::windowCloseRequested, this, [this] { finish(kExitPageClosed); });
    // Only a first page that cannot be loaded ends the session: later loads may be broken off
    // by the page itself (a navigation, or window.close() while it loads), and WebKit reports
    // that as a failed load just before it asks to close the window.
    connect(m_page, &QWebPage::loadFinished, this, [this](bool ok) {
        if (ok) m_loadedOnce = true;
        if (ok || m_loadedOnce) return;
        const QString url = m_page->mainFrame()->requestedUrl().toString();
        QTimer::singleShot(0, this, [this, url] {
            if (m_finished || m_loadedOnce) return;
            writeLine("page: cannot load " + url);
            finish(kExitLoadFailed);
        });
    });
    if (!options.screenshots.empty()) {
        m_snapshots = std::make_unique<TitleSnapshots>(m_view, options.screenshots);
    }
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        writeLine("page: time limit reached");
        finish(kExitTimeout);
    });
}

void BrowserSession::start() {
    if (m_options.timeoutSeconds > 0) {
        m_timeout.start(static_cast<int>(m_options.timeoutSeconds * 1000));
    }
    m_view.show();
    m_view.load(QUrl::fromUserInput(QString::fromStdString(m_options.url)));
}

void BrowserSession::finish(int status) {
    if (m_finished) return;
    m_finished = true;
    m_timeout.stop();
    // A run whose picture was asked for and not written did not do its job.
    const bool pictureMissing =
        !m_options.screenshot.empty() && !savePageImage(m_view, m_options.screenshot);
    QApplication::exit(pictureMissing && status == 0 ? 1 : status);
}

}  // namespace quillmar::browser
