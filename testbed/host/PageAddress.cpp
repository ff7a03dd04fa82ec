/*
 * Turns an address string into a normalised page address and resolves plug-in references against
 * it. Both parse and resolve clean the text, take it apart with split, remove dot segments from
 * the path, and rebuild a string with compose, which lower-cases the authority and percent-encodes
 * the rest. parse accepts only absolute http, https and file addresses and stores their parts,
 * which resolve and origin then use as the base.
 */
#include "testbed/host/PageAddress.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/urlutil.h"

namespace quillmar::host {
namespace {

// An address taken apart as RFC 3986 (appendix B) does; absent parts stay unset.
struct Parts {
    std::optional<std::string> scheme, authority, query, fragment;
    std::string path;
};

// A scheme is a letter followed by letters, digits, "+", "-" or ".", so "a1+b:" starts a scheme
// and "1a:" does not.
bool isSchemeChar(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? alpha : alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isHierarchical(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "file";
}

Parts split(const std::string& url) {
    Parts parts;
    std::size_t at = 0;
    // A scheme exists only when the first of ":/?#" is a ':' with valid scheme characters before
    // it; "a/b:c" has none because "/" comes first, and ":x" has none because nothing precedes the
    // colon.
    const std::size_t schemeEnd = url.find_first_of(":/?#");
    if (schemeEnd != std::string::npos && schemeEnd > 0 && url[schemeEnd] == ':' &&
        isSchemeChar(url[0], true) &&
        std::all_of(url.begin() + 1, url.begin() + static_cast<long>(schemeEnd),
                    [](char c) { return isSchemeChar(c, false); })) {
        parts.scheme = lower(url.substr(0, schemeEnd));
        at = schemeEnd + 1;
    }
    // "//" right after the scheme, or at the start, opens an authority that runs to the next "/",
    // "?" or "#"; "http:/x" gets no authority.
    if (url.compare(at, 2, "//") == 0) {
        const std::size_t end = std::min(url.find_first_of("/?#", at + 2), url.size());
        parts.authority = url.substr(at + 2, end - at - 2);
        at = end;
    }
    const std::size_t pathEnd = std::min(url.find_first_of("?#", at), url.size());
    parts.path = url.substr(at, pathEnd - at);
    at = pathEnd;
    if (at < url.size() && url[at] == '?') {
        const std::size_t end = std::min(url.find('#', at), url.size());
        parts.query = url.substr(at + 1, end - at - 1);
        at = end;
    }
    // Whatever remains starts with "#", which at + 1 skips.
    if (at < url.size()) parts.fragment = url.substr(at + 1);
    return parts;
}

// RFC 3986 5.2.4: "." and ".." segments resolved.
std::string withoutDotSegments(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute) start = 1;
    bool trailingSlash = false;
    // "<=" lets the text after a final "/" count as one empty segment, so "/a/" keeps its trailing
    // slash through the join, and "" or "/" still yield one empty segment.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == ".") {
            // A "." or ".." that ends the path still names a directory: "/a/b/.." becomes "/a/"
            // and not "/a".
            trailingSlash = last;
        } else if (segment == "..") {
            // A ".." above the top is dropped: "/../x" gives "/x".
            if (!segments.empty()) segments.pop_back();
            trailingSlash = last;
        } else {
            segments.push_back(segment);
            trailingSlash = false;
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += '/';
        out += segments[i];
    }
    if (trailingSlash && !out.empty() && out.back() != '/') out += '/';
    return out;
}

// Spaces, controls, quotes, angle brackets and bytes outside ASCII percent-encoded, as a
// browser sends them; "%" escapes already there stay.
std::string encoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' passes through unchanged, so "a%20b" stays as it is while "a b" becomes "a%20b".
        if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

std::string compose(const Parts& parts) {
    // Callers must set scheme, which is dereferenced without a check.
    std::string url = *parts.scheme + ":";
    if (parts.authority) url += "//" + lower(*parts.authority);
    std::string path = parts.path;
    // "http://h" is the page "http://h/".
    if (path.empty() && parts.authority && *parts.scheme != "file") path = "/";
    url += encoded(path);
    if (parts.query) url += "?" + encoded(*parts.query);
    if (parts.fragment) url += "#" + encoded(*parts.fragment);
    return url;
}

}  // namespace

std::optional<PageAddress> PageAddress::parse(const std::string& url) {
    std::string text = urlutil::browserCleaned(url);
    std::replace(text.begin(), text.end(), '\\', '/');
    const Parts parts = split(text);
    // "http:/x" (no authority) and "mailto:x" (not hierarchical) are rejected.
    if (!parts.scheme || !isHierarchical(*parts.scheme) || !parts.authority) return std::nullopt;
    if (*parts.scheme != "file" && parts.authority->empty()) return std::nullopt;
    PageAddress page;
    page.m_scheme = *parts.scheme;
    page.m_authority = lower(*parts.authority);
    page.m_path = withoutDotSegments(parts.path);
    if (page.m_path.empty()) page.m_path = "/";
    page.m_query = parts.query;
    // href is rebuilt from the split parts with the normalised path, so it keeps the fragment and
    // comes out encoded.
    Parts normal = parts;
    normal.path = page.m_path;
    page.m_href = compose(normal);
    return page;
}

std::string PageAddress::origin() const {
    if (m_scheme == "file") return "file://";
    // Userinfo before the last "@" is dropped; without "@", rfind's npos plus one wraps to 0 and
    // the whole authority is kept.
    std::string host = m_authority.substr(m_authority.rfind('@') + 1);
    const std::string defaultPort = m_scheme == "https" ? ":443" : ":80";
    // The default port is removed only as a suffix with something before it: for http "h:80" gives
    // "h", while "h:8080" and "h:443" are kept.
    if (host.size() > defaultPort.size() &&
        host.compare(host.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0) {
        host.erase(host.size() - defaultPort.size());
    }
    return m_scheme + "://" + host;
}

std::string PageAddress::resolve(const std::string& reference) const {
    std::string text = urlutil::browserCleaned(reference);
    Parts ref = split(text);
    // The first split only finds the scheme; backslashes become slashes only for a reference
    // without a scheme or with a web or file scheme.
    if (!ref.scheme || isHierarchical(*ref.scheme)) {
        std::replace(text.begin(), text.end(), '\\', '/');
        ref = split(text);
    }
    Parts target;
    if (ref.scheme) {
        // Any other scheme, such as "javascript:" or "mailto:", gives "".
        if (!isHierarchical(*ref.scheme)) return "";
        target = ref;
        target.path = withoutDotSegments(ref.path);
        return compose(target);
    }
    target.scheme = m_scheme;
    // The fragment always comes from the reference; the page's own fragment is never carried over.
    target.fragment = ref.fragment;
    if (ref.authority) {
        target.authority = ref.authority;
        target.path = withoutDotSegments(ref.path);
        target.query = ref.query;
        return compose(target);
    }
    target.authority = m_authority;
    // "", "?q" and "#f" keep the page's path; the query is the reference's if it has one,
    // otherwise the page's.
    if (ref.path.empty()) {
        target.path = m_path;
        target.query = ref.query ? ref.query : m_query;
    } else if (ref.path[0] == '/') {
        target.path = withoutDotSegments(ref.path);
        target.query = ref.query;
    } else {
        // Merge with the page's directory: base "/a/b.html" with "c/../d" gives "/a/c/../d", then
        // "/a/d". m_path starts with "/" after parse, so rfind always finds one.
        target.path = withoutDotSegments(m_path.substr(0, m_path.rfind('/') + 1) + ref.path);
        target.query = ref.query;
    }
    return compose(target);
}

}  // namespace quillmar::host
