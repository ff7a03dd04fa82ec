#include "common/urlutil.h"

#include <strings.h>

namespace urlutil {

std::string getLastPath(std::string url) {
    std::string::size_type cut = url.rfind('?');
    if (cut != std::string::npos) url.erase(cut);
    cut = url.rfind('#');
    if (cut != std::string::npos) url.erase(cut);
    std::string::size_type slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string getFragmentIdentifier(std::string url) {
    std::string::size_type hash = url.rfind('#');
    return hash == std::string::npos ? "" : url.substr(hash + 1);
}

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const std::string::size_type n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

bool isWebAddress(const std::string& url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

bool hasOtherScheme(const std::string& url) {
    const std::string::size_type separator = url.find("://");
    if (separator == std::string::npos || separator == 0) return false;
    if (url.find_first_of("/?#") < separator) return false;
    return !isWebAddress(url);
}

}  // namespace urlutil
