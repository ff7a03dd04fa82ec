/*
 * Splits a URL by positions in one string. The query start and the scheme's "://" fix where the
 * authority begins, the last "@" inside it drops the user part, and a port colon (after "]" for
 * IPv6) divides host from port. hasValidHost checks only the host and port pieces.
 */
#include "common/Uri.h"

#include <string>
#include <string_view>

namespace {

// What no browser takes in a host name: it would end the host, or be read differently by
// another parser (and "%" would be decoded into something else first).
bool isForbiddenInHost(char c) {
    // The cast keeps UTF-8 bytes above 0x7f from reading as negative and being refused as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f ||
           std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

bool isIpv6Char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

}  // namespace

Uri Uri::parse(const std::string& url) {
    Uri result;
    if (url.empty()) return result;
    const std::string::size_type npos = std::string::npos;

    const std::string::size_type queryStart = url.find('?');
    const std::string::size_type queryOrEnd = queryStart == npos ? url.size() : queryStart;

    // "://" counts only before the query and only with something after it.
    std::string::size_type hostStart = 0;
    const std::string::size_type colon = url.find(':');
    if (colon != npos && colon < queryOrEnd && url.size() - colon > 3 &&
        url.compare(colon, 3, "://") == 0) {
        result.m_protocol = url.substr(0, colon);
        hostStart = colon + 3;
    }
    if (hostStart > queryOrEnd) hostStart = queryOrEnd;  // "x://?" : the host is empty

    std::string::size_type authorityEnd = url.find_first_of("/?#\\", hostStart);
    if (authorityEnd == npos) authorityEnd = url.size();
    // "user:password@host": the last "@" ends the user part.
    const std::string::size_type at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != npos && at >= hostStart && at < authorityEnd) hostStart = at + 1;

    std::string::size_type portColon = npos;
    if (hostStart < authorityEnd && url[hostStart] == '[') {
        const std::string::size_type close = url.find(']', hostStart);
        // For "[::1]:80" close is 4 and the port colon 5; a "]" not followed by ":" leaves the
        // whole bracketed text as the host with no port.
        if (close != npos && close < authorityEnd && close + 1 < authorityEnd &&
            url[close + 1] == ':') {
            portColon = close + 1;
        }
    } else {
        portColon = url.find(':', hostStart);
        // npos is also at least authorityEnd, so no colon and a colon in the path both give no
        // port.
        if (portColon >= authorityEnd) portColon = npos;
    }
    const std::string::size_type hostEnd = portColon == npos ? authorityEnd : portColon;
    result.m_host = url.substr(hostStart, hostEnd - hostStart);
    if (portColon != npos) result.m_port = url.substr(portColon + 1, authorityEnd - portColon - 1);

    if (authorityEnd < url.size() && url[authorityEnd] == '#') return result;
    if (authorityEnd < queryOrEnd)
        result.m_path = url.substr(authorityEnd, queryOrEnd - authorityEnd);
    if (queryStart != npos) result.m_query = url.substr(queryStart);
    return result;
}

bool Uri::hasValidHost() const {
    // At most five digits keeps stoi inside int range; "99999" then fails the 65535 check, while
    // "00080" passes as 80.
    if (m_host.empty() || m_port.size() > 5) return false;
    for (char c : m_port) {
        if (c < '0' || c > '9') return false;
    }
    if (!m_port.empty() && std::stoi(m_port) > 65535) return false;
    if (m_host.front() == '[') {
        if (m_host.size() < 3 || m_host.back() != ']') return false;
        for (size_t i = 1; i + 1 < m_host.size(); ++i) {
            if (!isIpv6Char(m_host[i])) return false;
        }
        return true;
    }
    for (char c : m_host) {
        if (isForbiddenInHost(c)) return false;
    }
    return true;
}
