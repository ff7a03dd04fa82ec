#include "manager/ReportQuery.h"

#include <sstream>
#include <string>

#include "common/CStringUtil.h"
#include "common/urlutil.h"
#include "manager/COpensslHelper.h"

namespace {

std::string urlEncode(std::string text) {
    return CStringUtil::UrlEncode(text);
}

// "safari" is sent as "Safari"; a name that starts with anything but a-z is sent as it is.
std::string capitalized(std::string name) {
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    }
    return name;
}

std::string base64Text(const std::string& message) {
    if (message.empty()) return "";
    COpensslHelper openssl;
    return openssl.Base64Encode(reinterpret_cast<const unsigned char*>(message.data()),
                                static_cast<int>(message.size()));
}

}  // namespace

std::string clientInfoQuery(const ClientInfoFields& fields) {
    const std::string browserMajor =
        fields.browserVersion.substr(0, fields.browserVersion.find('.'));
    // The browser's name and version are the page's text: encoded like every other value, so
    // that a "&" or "#" in them cannot add a field or cut the report short.
    std::ostringstream query;
    query << "browserInfo=" << urlEncode(fields.browserVersion)
          << "&browserName=" << urlEncode(capitalized(fields.browserName))
          << "&browserVersion=" << urlEncode(browserMajor) << "&clientSeq=0"
          << "&osInfo=" << urlEncode(fields.osInfo) << "&systemType=" << fields.systemType
          << "&userAddr=" << fields.userAddr << "&userSerial=" << fields.userSerial
          << "&platformMajor=" << fields.platformMajor << "&platformMinor=" << fields.platformMinor;
    return query.str();
}

std::string installReportQuery(const InstallReportFields& fields) {
    // The sequence number is the log server's text. A browser drops tabs and line breaks from
    // any address, so a reply ending in a line break was always delivered without it; the rest
    // is encoded like every other value, so that a "#" or "&" in it cannot cut or extend the
    // report.
    return "clientSeq=" + urlEncode(urlutil::withoutTabsAndLineBreaks(fields.clientSeq)) +
           "&objectCLSID=" + urlEncode(fields.objectClsid) +
           "&objectName=" + urlEncode(fields.objectName) +
           "&resultCode=" + std::to_string(fields.resultCode) +
           "&resultMessage=" + urlEncode(base64Text(fields.resultMessage)) +
           "&messageEncoding=UTF-8";
}

std::string reportUrl(const std::string& target, const std::string& query) {
    return target + (target.find('?') == std::string::npos ? "?" : "&") + query;
}
