#pragma once
// The two reports a plug-in sends to the site's log server, as stored.
#include <optional>
#include <string>
#include <variant>

namespace quillmar::reports {

// Sent once at the start of an install run; the answer gives the client its sequence number.
struct ClientInfoReport {
    std::string browserInfo;
    std::string browserName;
    std::string browserVersion;
    std::string osInfo;
    std::string systemType;
    std::string userAddr;
    std::string userSerial;
    std::string platformMajor;
    std::string platformMinor;
};

// Sent for each step of each object: download requested, downloaded or not, installed or not.
struct InstallReport {
    // The client this report belongs to; nothing when the plug-in had no number yet.
    std::optional<long long> clientSeq;
    std::string objectClsid;
    std::string objectName;
    int resultCode = 0;
    // The decoded message; an installer's log follows its first line.
    std::string message;
};

// The result codes the plug-in sends.
enum ResultCode : int {
    kInstalled = 0,
    kInstallFailed = 1,
    kDownloadRequested = 2,
    kDownloaded = 3,
    kDownloadFailed = 4,
};

struct Report {
    std::variant<ClientInfoReport, InstallReport> content;
    // Milliseconds since the epoch when the service took the report.
    long long receivedAtMs = 0;
    // The address the request came from.
    std::string peerAddress;
};

}  // namespace quillmar::reports
