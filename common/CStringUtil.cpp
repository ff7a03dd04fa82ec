#include "common/CStringUtil.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/HostAddress.h"

std::string CStringUtil::ToLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int CStringUtil::StringToken(std::string text, char separator, std::vector<std::string>& pieces) {
    pieces.clear();
    if (text.find(separator) == std::string::npos) {
        pieces.push_back(text);
        return 0;
    }
    std::string::size_type start = 0;
    while (start <= text.size()) {
        std::string::size_type end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}

int CStringUtil::ATOI(std::string text) {
    // atoi's result is undefined when the number does not fit; strtol tells us, so clamp.
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string CStringUtil::FillCabDomain(std::string domain, std::string url) {
    return IsRelativeURL(url) ? domain + url : url;
}

bool CStringUtil::IsRelativeURL(std::string url) {
    return !url.empty() && url.find("://") == std::string::npos && url[0] == '/';
}

std::string CStringUtil::UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        // Only ASCII letters and digits pass; isalnum would let locale-dependent bytes through.
        bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                     (byte >= '0' && byte <= '9');
        if (plain) {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string CStringUtil::GetVauleFromQueryStyleString(const std::string& text, std::string& key) {
    key += "=";
    std::string::size_type found = text.find(key);
    if (found == std::string::npos) return "";
    std::string::size_type start = found + key.size();
    std::string::size_type end = text.find('&', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool CStringUtil::EndsWith(const std::string& text, std::string suffix) {
    std::string::size_type found = text.rfind(suffix);
    if (found == std::string::npos) return false;
    return found + suffix.size() == text.size();
}

std::string CStringUtil::RemovePort(std::string value) {
    // An IPv6 address holds ":" of its own: its port comes after the closing bracket, and one
    // written without brackets has none.
    const std::string::size_type scheme = value.find("://");
    const std::string::size_type hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    if (hostStart < value.size() && value[hostStart] == '[') {
        const std::string::size_type close = value.find(']', hostStart);
        if (close != std::string::npos && close + 1 < value.size() && value[close + 1] == ':') {
            return value.substr(0, close + 1);
        }
        return value;
    }
    if (scheme == std::string::npos && HostAddress::read(value).kind() == HostAddress::Address) {
        return value;
    }
    std::vector<std::string> pieces;
    StringToken(value, ':', pieces);
    if (scheme != std::string::npos) {
        // With a scheme the first ":" is the scheme's; the host is the second piece. Without a
        // scheme in front of "://" there is no telling which ":" is which: leave it alone.
        if (pieces.size() < 2 || value[0] == ':') return value;
        return pieces[0] + ":" + pieces[1];
    }
    return pieces.empty() ? value : pieces[0];
}

bool CStringUtil::IsAllowDomain(std::string pattern, std::string host) {
    pattern = RemovePort(ToLower(pattern));
    host = RemovePort(ToLower(host));
    // An address matches only itself: the suffix rule below would let the pattern
    // "10.20.30.40" accept "30.40", which a browser reads as 30.0.0.40. "*" alone still
    // accepts every host.
    const HostAddress patternHost = HostAddress::read(pattern);
    const HostAddress hostHost = HostAddress::read(host);
    if (pattern != "*" &&
        (patternHost.kind() != HostAddress::Name || hostHost.kind() != HostAddress::Name)) {
        return patternHost.sameAddress(hostHost);
    }

    std::vector<std::string> patternLabels;
    std::vector<std::string> hostLabels;
    StringToken(pattern, '.', patternLabels);
    StringToken(host, '.', hostLabels);
    if (patternLabels.empty() || hostLabels.empty()) return false;

    // Compare from the top-level label down, over the labels both names have.
    std::reverse(patternLabels.begin(), patternLabels.end());
    std::reverse(hostLabels.begin(), hostLabels.end());
    const std::size_t common = std::min(patternLabels.size(), hostLabels.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (patternLabels[i] == "*") {
            if (i + 1 == patternLabels.size()) return true;
            continue;
        }
        if (patternLabels[i] != hostLabels[i]) return false;
    }
    return true;
}

bool CStringUtil::IsAllowDomains(std::vector<std::string> patterns, std::string host,
                                 std::string& matched) {
    matched.clear();
    if (patterns.empty()) return false;
    for (const std::string& pattern : patterns) {
        if (IsAllowDomain(pattern, host)) {
            matched = host;
            return true;
        }
    }
    matched = patterns.front();
    return false;
}
