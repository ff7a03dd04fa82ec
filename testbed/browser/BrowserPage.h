#pragma once
// The page as quillmar-browser shows it: console messages and alerts on standard output,
// confirm() answered from the command line (or by the real dialog), the chosen user agent.
#include <QWebPage>
#include <optional>

namespace quillmar::browser {

class BrowserPage : public QWebPage {
public:
    BrowserPage(std::optional<bool> confirmAnswer, QString userAgent, bool interactive,
                QObject* parent = nullptr);

protected:
    void javaScriptConsoleMessage(const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    void javaScriptAlert(QWebFrame* frame, const QString& message) override;
    bool javaScriptConfirm(QWebFrame* frame, const QString& message) override;
    QString userAgentForUrl(const QUrl& url) const override;

private:
    std::optional<bool> m_confirmAnswer;
    QString m_userAgent;
    bool m_interactive;
};

// One line on standard output, at once: tests and people read the page's lines as they come.
void writeLine(const QString& line);

}  // namespace quillmar::browser
