#pragma once
// Pictures of a page while it runs, for people who were not watching: one each time the page
// changes its title, the way a page marks the steps its user would notice ("Installing 1/2").
// Files are PREFIX-1.png, PREFIX-2.png, ... in order.
#include <QObject>
#include <QWebView>
#include <string>

namespace quillmar::browser {

class TitleSnapshots : public QObject {
public:
    TitleSnapshots(QWebView& view, std::string prefix);

private:
    void titleChanged();
    void take();

    QWebView& m_view;
    std::string m_prefix;
    int m_taken = 0;
    bool m_pending = false;
    bool m_loaded = false;
};

}  // namespace quillmar::browser
