#pragma once
// The browser's own download of an address into a file (quillmar-browser --download-to FILE
// URL): the request goes through the network stack of a page, as a download the page started
// would, and each piece is written to the file as it is read, as a browser saves a download.
// Benchmarks set it beside the plug-in's stream of the same response.
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillmar::browser {

class UrlDownload : public QObject {
public:
    UrlDownload(QNetworkAccessManager& network, const QString& url, const QString& file);

    // Starts the request; writes "download: first byte" when the body starts; when it ends, writes
    // "download: BYTES bytes in SECONDS s" (from the first byte to the last, as the plug-in's
    // stream is timed) or "download: failed: WHY" and ends the event loop with 0 or 1.
    void start();

private:
    void take();
    void finish();

    QNetworkAccessManager& m_network;
    QString m_url;
    QFile m_file;
    QNetworkReply* m_reply = nullptr;
    QElapsedTimer m_sinceFirstByte;
    qint64 m_bytes = 0;
    bool m_writeFailed = false;
};

}  // namespace quillmar::browser
