/*
 * Streams one GET through the given network manager into the file. start opens the file and sends
 * the request. take writes each readable piece and starts the clock at the first non-empty one.
 * finish drains the rest, reports the result and sets the exit status.
 */
#include "testbed/browser/UrlDownload.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "testbed/browser/BrowserPage.h"

namespace quillmar::browser {

UrlDownload::UrlDownload(QNetworkAccessManager& network, const QString& url, const QString& file)
    : m_network(network), m_url(url), m_file(file) {}

void UrlDownload::start() {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        writeLine("download: failed: cannot write " + m_file.fileName());
        QApplication::exit(1);
        return;
    }
    m_reply = m_network.get(QNetworkRequest(QUrl::fromUserInput(m_url)));
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { take(); });
    connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
}

void UrlDownload::take() {
    const QByteArray piece = m_reply->readAll();
    if (!m_sinceFirstByte.isValid() && !piece.isEmpty()) {
        m_sinceFirstByte.start();
        writeLine("download: first byte");
    }
    m_bytes += piece.size();
    // A failed write is remembered, and later pieces are no longer written, but they are still
    // read and counted.
    if (!m_writeFailed && m_file.write(piece) != piece.size()) m_writeFailed = true;
}

void UrlDownload::finish() {
    // Reads whatever arrived after the last readyRead.
    take();
    const double seconds = m_sinceFirstByte.isValid() ? m_sinceFirstByte.nsecsElapsed() / 1e9 : 0;
    m_file.close();
    const bool ok = m_reply->error() == QNetworkReply::NoError && !m_writeFailed;
    if (ok) {
        writeLine(QString("download: %1 bytes in %2 s").arg(m_bytes).arg(seconds, 0, 'f', 6));
    } else {
        writeLine("download: failed: " +
                  (m_writeFailed ? "cannot write " + m_file.fileName() : m_reply->errorString()));
        // A partial file is removed, so a failure leaves nothing that looks like a finished
        // download.
        m_file.remove();
    }
    // Uses deleteLater because this runs inside the reply's own finished signal.
    m_reply->deleteLater();
    QApplication::exit(ok ? 0 : 1);
}

}  // namespace quillmar::browser
