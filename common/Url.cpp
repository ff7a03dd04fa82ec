/*
 * ParseUrl copies four pieces of Uri::parse and always appends "://" to the scheme;
 * RemoveLastSlash trims every trailing "/", leaving "" for a text of slashes only.
 */
#include "common/Url.h"

#include "common/Uri.h"

namespace Util {
namespace Path {

bool Url::HasProtocolString(std::string url) {
    return url.find("://") != std::string::npos;
}

void Url::ParseUrl(std::string url, std::string& protocol, std::string& host, std::string& port,
                   std::string& path) {
    Uri parts = Uri::parse(url);
    protocol = parts.m_protocol + "://";
    host = parts.m_host;
    port = parts.m_port;
    path = parts.m_path;
}

std::string Url::RemoveLastSlash(std::string text) {
    std::string::size_type last = text.find_last_not_of('/');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

}  // namespace Path
}  // namespace Util
