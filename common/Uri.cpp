#include "common/Uri.h"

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

    // A "/" that first appears inside the query does not start a path.
    std::string::size_type pathStart = url.find('/', hostStart);
    if (pathStart != npos && pathStart > queryOrEnd) pathStart = npos;

    const std::string::size_type hostLimit = pathStart == npos ? queryOrEnd : pathStart;
    std::string::size_type hostEnd = url.find(':', hostStart);
    const bool hasPort = hostEnd != npos && hostEnd < hostLimit;
    if (!hasPort) hostEnd = hostLimit;
    result.m_host = url.substr(hostStart, hostEnd - hostStart);
    if (hasPort) result.m_port = url.substr(hostEnd + 1, hostLimit - hostEnd - 1);
    if (pathStart != npos) result.m_path = url.substr(pathStart, queryOrEnd - pathStart);
    if (queryStart != npos) result.m_query = url.substr(queryStart);
    return result;
}
