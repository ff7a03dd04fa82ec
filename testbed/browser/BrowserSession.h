#pragma once
// One browsing session: the view, the page, the time limit and the end. The page ends the
// session by closing its window (window.close()); the time limit ends it otherwise.
#include <QObject>
#include <QTimer>
#include <QWebView>
#include <memory>

#include "testbed/browser/BrowserOptions.h"
#include "testbed/browser/BrowserPage.h"
#include "testbed/browser/PluginFolderSync.h"
#include "testbed/browser/TitleSnapshots.h"

namespace quillmar::browser {

// Exit statuses: the page closed its window, the page could not be loaded, the time ran out.
inline constexpr int kExitPageClosed = 0;
inline constexpr int kExitLoadFailed = 1;
inline constexpr int kExitTimeout = 124;

class BrowserSession : public QObject {
public:
    BrowserSession(const BrowserOptions& options, PluginFolderSync& folder, bool interactive);

    // Loads the page; the event loop ends the session with one of the statuses above.
    void start();

private:
    void finish(int status);

    const BrowserOptions& m_options;
    PluginFolderSync& m_folder;
    QWebView m_view;
    BrowserPage* m_page;
    std::unique_ptr<TitleSnapshots> m_snapshots;
    QTimer m_timeout;
    bool m_finished = false;
    bool m_loadedOnce = false;
};

}  // namespace quillmar::browser
