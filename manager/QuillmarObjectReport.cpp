// The two log-server reports: the client-information report that starts a run and the
// per-object install reports. Both are GET requests the browser performs; their completion is
// the next step of the run.
#include <cstdio>
#include <sstream>
#include <string>

#include "common/CStringUtil.h"
#include "common/Trace.h"
#include "common/urlutil.h"
#include "manager/COpensslHelper.h"
#include "manager/QuillmarObject.h"
#include "platform/mac/quillmarutil.h"

namespace {

// The configured URL with the query appended: "?" starts the query, "&" extends one.
std::string withQuery(const std::string& url, const std::string& query) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

std::string urlEncode(std::string text) {
    return CStringUtil::UrlEncode(text);
}

}  // namespace

bool QuillmarObject::sendClientInfo() {
    m_status = STATUS_CLIENT_INFO;

    std::string browserName = m_browserName;
    if (!browserName.empty() && browserName[0] >= 'a' && browserName[0] <= 'z') {
        browserName[0] = static_cast<char>(browserName[0] - 'a' + 'A');
    }
    const std::string browserMajor = m_browserVersion.substr(0, m_browserVersion.find('.'));

    // The browser's name and version are the page's text: encoded like every other value, so
    // that a "&" or "#" in them cannot add a field or cut the report short.
    std::ostringstream query;
    query << "browserInfo=" << urlEncode(m_browserVersion)
          << "&browserName=" << urlEncode(browserName)
          << "&browserVersion=" << urlEncode(browserMajor) << "&clientSeq=0"
          << "&osInfo=" << urlEncode(quillmarutil::getOSInfo())
          << "&systemType=" << quillmarutil::getSystemType()
          << "&userAddr=" << quillmarutil::getIPAddress()
          << "&userSerial=" << quillmarutil::getSerial() << "&platformMajor=" << getOsCode()
          << "&platformMinor=" << getPlatformMinor();

    trace("######:%s\n", query.str().c_str());
    Log(withQuery(m_clientInfoSendUrl, query.str()));
    return false;
}

bool QuillmarObject::sendInstallLog(Status status, std::string clsid, std::string name,
                                    std::string message, int code) {
    m_status = status;
    if (!message.empty()) {
        COpensslHelper openssl;
        message = openssl.Base64Encode(reinterpret_cast<const unsigned char*>(message.data()),
                                       static_cast<int>(message.size()));
    }
    // The sequence number is the log server's text. A browser drops tabs and line breaks from
    // any address, so a reply ending in a line break was always delivered without it; the rest
    // is encoded like every other value, so that a "#" or "&" in it cannot cut or extend the
    // report.
    const std::string query =
        "clientSeq=" + urlEncode(urlutil::withoutTabsAndLineBreaks(m_clientSeq)) +
        "&objectCLSID=" + urlEncode(clsid) + "&objectName=" + urlEncode(name) +
        "&resultCode=" + std::to_string(code) + "&resultMessage=" + urlEncode(message) +
        "&messageEncoding=UTF-8";
    trace("%s\n", query.c_str());
    Log(withQuery(m_installLogSendUrl, query));
    return false;
}
