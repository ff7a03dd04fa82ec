/*
 * Puts the page's script output on standard output, one flushed line each: console messages,
 * alerts, and confirm() questions with the answer given. confirm() takes the command-line answer
 * first, then the real dialog when interactive, else no. Alerts show a dialog only when
 * interactive. An empty user agent leaves WebKit's own.
 */
#include "testbed/browser/BrowserPage.h"

#include <cstdio>

#include "testbed/browser/MemoryReport.h"

namespace quillmar::browser {

void writeLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

BrowserPage::BrowserPage(std::optional<bool> confirmAnswer, QString userAgent, bool interactive,
                         QObject* parent)
    : QWebPage(parent),
      m_confirmAnswer(confirmAnswer),
      m_userAgent(std::move(userAgent)),
      m_interactive(interactive) {}

void BrowserPage::javaScriptConsoleMessage(const QString& message, int, const QString&) {
    // A request such as "quillmar-browser:memory after-load" comes out as that text, a space and
    // the report, all on one line.
    if (message.startsWith(kMemoryReportRequest)) {
        writeLine(message + " " + memoryReport());
        return;
    }
    writeLine(message);
}

void BrowserPage::javaScriptAlert(QWebFrame* frame, const QString& message) {
    writeLine("alert: " + message);
    if (m_interactive) QWebPage::javaScriptAlert(frame, message);
}

bool BrowserPage::javaScriptConfirm(QWebFrame* frame, const QString& message) {
    bool answer = false;
    if (m_confirmAnswer) {
        answer = *m_confirmAnswer;
    } else if (m_interactive) {
        answer = QWebPage::javaScriptConfirm(frame, message);
    }
    writeLine("confirm: " + message + " -> " + (answer ? "yes" : "no"));
    return answer;
}

QString BrowserPage::userAgentForUrl(const QUrl& url) const {
    return m_userAgent.isEmpty() ? QWebPage::userAgentForUrl(url) : m_userAgent;
}

}  // namespace quillmar::browser
