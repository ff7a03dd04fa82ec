/*
 * Reads pieces of a URL with plain string searches. The scheme checks run on browserCleaned text,
 * so leading spaces or embedded tabs cannot hide a scheme from hasOtherScheme, while isWebAddress
 * matches the raw text.
 */
#include "common/urlutil.h"

#include <strings.h>

namespace urlutil {

std::string getLastPath(std::string url) {
    // The query is cut before the fragment: for "a/b#c?d" the "?d" goes first, then "#c", and the
    // result is "b".
    std::string::size_type cut = url.rfind('?');
    if (cut != std::string::npos) url.erase(cut);
    cut = url.rfind('#');
    if (cut != std::string::npos) url.erase(cut);
    std::string::size_type slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string getFragmentIdentifier(std::string url) {
    // The last "#" counts, so "a#b#c" gives "c".
    std::string::size_type hash = url.rfind('#');
    return hash == std::string::npos ? "" : url.substr(hash + 1);
}

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
    // The size check keeps strncasecmp inside the text.
    const std::string::size_type n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

bool isWebAddress(const std::string& url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

std::string withoutTabsAndLineBreaks(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') kept += c;
    }
    return kept;
}

std::string browserCleaned(const std::string& url) {
    // Unsigned, so UTF-8 bytes count as neither space nor control and are kept.
    auto spaceOrControl = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::string::size_type first = 0, last = url.size();
    while (first < last && spaceOrControl(url[first])) ++first;
    while (last > first && spaceOrControl(url[last - 1])) --last;
    return withoutTabsAndLineBreaks(url.substr(first, last - first));
}

std::string schemeOf(const std::string& url) {
    const std::string cleaned = browserCleaned(url);
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (cleaned.empty() || !isAlpha(cleaned[0])) return "";
    for (std::string::size_type i = 1; i < cleaned.size(); ++i) {
        const char c = cleaned[i];
        if (c == ':') return cleaned.substr(0, i);
        // Any other character ends the search: in "a/b:c" the "/" comes first, so there is no
        // scheme.
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') break;
    }
    return "";
}

bool hasOtherScheme(const std::string& url) {
    const std::string scheme = schemeOf(url);
    // strcasecmp makes "HTTPS:x" count as https, so only a scheme other than these two gives true.
    return !scheme.empty() && strcasecmp(scheme.c_str(), "http") != 0 &&
           strcasecmp(scheme.c_str(), "https") != 0;
}

}  // namespace urlutil
