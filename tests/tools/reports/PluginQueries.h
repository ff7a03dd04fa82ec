/*
 * Builds the two query strings the report server receives, one announcing a client and one logging
 * a module's install step. clientInfoQuery fills every field, with defaults for the client
 * described, and installLogQuery needs the clientSeq the server returned for that client. The
 * tests send them unchanged, with the HTTP client's own encoding turned off.
 */
#pragma once
// Report queries built as the plug-in builds them: fields in its order, the message in base64
// with its line breaks, then URL-encoded by the plug-in's own helpers.
#include <string>

#include "common/CStringUtil.h"
#include "manager/COpensslHelper.h"

namespace quillmar::testing {

inline std::string clientInfoQuery(const std::string& osInfo = "Mac OS X 10.9.5",
                                   const std::string& browserName = "Safari",
                                   const std::string& browserVersion = "601.7.8",
                                   const std::string& systemType = "64") {
    // The major browser version is the part before the first '.': "601.7.8" gives "601"; with no
    // '.', find gives npos and the whole version is used.
    return "browserInfo=" + browserVersion + "&browserName=" + browserName +
           "&browserVersion=" + browserVersion.substr(0, browserVersion.find('.')) +
           "&clientSeq=0&osInfo=" + CStringUtil::UrlEncode(osInfo) + "&systemType=" + systemType +
           "&userAddr=192.168.0.7&userSerial=00:1c:42:aa:bb:cc&platformMajor=1010&platformMinor=9";
}

inline std::string installLogQuery(const std::string& clientSeq, const std::string& objectName,
                                   int resultCode, const std::string& message,
                                   const std::string& clsid = "CLSID-0001") {
    COpensslHelper helper;
    // An empty message is sent as an empty field without calling the encoder.
    const std::string base64 =
        message.empty()
            ? ""
            : helper.Base64Encode(reinterpret_cast<const unsigned char*>(message.data()),
                                  static_cast<int>(message.size()));
    return "clientSeq=" + clientSeq + "&objectCLSID=" + CStringUtil::UrlEncode(clsid) +
           "&objectName=" + CStringUtil::UrlEncode(objectName) +
           "&resultCode=" + std::to_string(resultCode) +
           "&resultMessage=" + CStringUtil::UrlEncode(base64) + "&messageEncoding=UTF-8";
}

}  // namespace quillmar::testing
