#pragma once
// The page's own address: what location.href and document.URL give, the origin the plug-ins
// are told, and the base against which a plug-in's request is resolved, as WebKit resolves the
// address given to NPN_GetURL(Notify) against the page (RFC 3986's reference resolution, after
// a browser's clean-up of the reference).
#include <optional>
#include <string>

namespace quillmar::host {

class PageAddress {
public:
    // The address a page has: an absolute http, https or file address (nullopt otherwise).
    static std::optional<PageAddress> parse(const std::string& url);

    // The address as the browser shows it: "http://h:81/a%20b/page.html".
    const std::string& href() const { return m_href; }
    // "http://h:81", without a default port; "file://" for a page read from disk.
    std::string origin() const;

    // `reference` resolved against the page: "" the page itself, "?q" the page with another
    // query, "x" beside the page, "/x" on its host, "//h/x" on another host with its scheme,
    // anything with a scheme left as it is. Spaces and control characters around it, and tabs
    // and line breaks in it, are dropped; a "\" counts as "/" in a web or file address; spaces,
    // controls and bytes outside ASCII are percent-encoded. "" when the reference names a
    // scheme with nothing a browser could request (such as "javascript:").
    std::string resolve(const std::string& reference) const;

private:
    PageAddress() = default;

    std::string m_href;
    std::string m_scheme;  // lower case
    std::string m_authority;
    std::string m_path;
    std::optional<std::string> m_query;
};

}  // namespace quillmar::host
