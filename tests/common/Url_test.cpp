/*
 * Checks the URL helpers against tables of inputs and expected outputs. Uri::parse splits a URL
 * into scheme, host, port, path and query, and hasValidHost judges whether the parsed host is one
 * a browser connects to. Util::Path::Url has an older parser plus slash and scheme helpers, and
 * urlutil takes last path segments and fragments, tells web addresses from other schemes, and
 * cleans text the way a browser does. Each table row is checked on its own, and every expectation
 * streams the input so a failure names its row.
 */
#include "common/Uri.h"
#include "common/Url.h"
#include "common/urlutil.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Expected pieces of one URL; an empty string means the piece is absent, and the query keeps its
// leading "?".
struct UriCase {
    std::string url, protocol, host, port, path, query;
};

// The rows pin where each piece ends: the authority stops at the first "/", "?", "#" or "\", the
// last "@" before that drops user information, and a bracketed IPv6 host keeps its colons out of
// the port.
TEST(UriTest, ParseSplitsIntoFivePieces) {
    const UriCase cases[] = {
        {"https://h:8443/a/b?x=1", "https", "h", "8443", "/a/b", "?x=1"},
        {"h:81", "", "h", "81", "", ""},
        {"h", "", "h", "", "", ""},
        {"", "", "", "", "", ""},
        {"http://", "", "http", "", "//", ""},  // ":" + "//" is not longer than 3
        {"http://h", "http", "h", "", "", ""},
        {"http://h/", "http", "h", "", "/", ""},
        {"http://h:/p", "http", "h", "", "/p", ""},
        {"http://h/p#frag", "http", "h", "", "/p#frag", ""},
        {"http://h/p?q#frag", "http", "h", "", "/p", "?q#frag"},
        {"http://h?x=/y", "http", "h", "", "", "?x=/y"},  // "/" only inside the query
        {"h?x=a:b/c", "", "h", "", "", "?x=a:b/c"},
        {"h?u=http://x/y", "", "h", "", "", "?u=http://x/y"},  // "://" inside the query
        {"http://?x", "http", "", "", "", "?x"},
        {"/rel/x.pkg", "", "", "", "/rel/x.pkg", ""},
        {"?", "", "", "", "", "?"},
        {":", "", "", "", "", ""},
        {"a:b:c/d", "", "a", "b:c", "/d", ""},
        {"\xEC\x84\xA4://\xFF:\x80/\xFE", "\xEC\x84\xA4", "\xFF", "\x80", "/\xFE", ""},
        // The authority ends where a browser ends it, whatever looks like a host after that.
        {"http://evil#.localhost/index.html", "http", "evil", "", "", ""},
        {"http://evil?.localhost/x", "http", "evil", "", "", "?.localhost/x"},
        {"http://evil\\.localhost:81/x", "http", "evil", "", "\\.localhost:81/x", ""},
        {"http://localhost:x@127.0.0.2:81/p@q", "http", "127.0.0.2", "81", "/p@q", ""},
        {"http://a@b@evil/p", "http", "evil", "", "/p", ""},
        {"http://[::1]:8080/p", "http", "[::1]", "8080", "/p", ""},
        {"http://[::1]/p", "http", "[::1]", "", "/p", ""},
    };
    // All five pieces are compared even when one fails, so one run reports every mismatch of a
    // row.
    for (const UriCase& c : cases) {
        Uri uri = Uri::parse(c.url);
        EXPECT_EQ(uri.m_protocol, c.protocol) << c.url;
        EXPECT_EQ(uri.m_host, c.host) << c.url;
        EXPECT_EQ(uri.m_port, c.port) << c.url;
        EXPECT_EQ(uri.m_path, c.path) << c.url;
        EXPECT_EQ(uri.m_query, c.query) << c.url;
    }
}

// Bytes outside printable ASCII pass as host characters, while spaces, percent escapes, "|", "^",
// "<", ">" and DEL fail; a port must be digits no larger than 65535, and an empty authority fails.
TEST(UriTest, ValidHostsAreWhatABrowserConnectsTo) {
    const std::pair<const char*, bool> cases[] = {
        {"http://localhost:8080/x", true},
        {"https://a-b.example.com", true},
        {"127.0.0.1", true},
        {"http://[::1]:81/", true},
        {"http://evil#.localhost/", true},  // the host is evil, which is a host name
        {"http://dev_server.localhost/", true},
        {"http://evil;.localhost/", true},
        {"http://\xED\x95\x9C.kr/", true},  // raw UTF-8, as browsers take it
        {"http://ev il/", false},
        {"http://evil%2elocalhost/", false},
        {"http://a|b/", false},
        {"http://a^b/", false},
        {"http://a<b>/", false},
        {"http://a\x7f/", false},
        {"http://h:8o/", false},
        {"http://h:65535/", true},
        {"http://h:65536/", false},
        {"http://h:123456/", false},
        {"http://[::1/", false},
        {"http://[g::1]/", false},
        {"http:///p", false},
        {"", false},
    };
    // The empty URL must parse without error and give an invalid host rather than throwing.
    for (const auto& [url, valid] : cases) EXPECT_EQ(Uri::parse(url).hasValidHost(), valid) << url;
}

// ParseUrl writes through its reference arguments, and they start as "x" so the test proves each
// one is overwritten; the query is cut from the path.
TEST(UrlTest, ParseUrlAddsTheSchemeSeparatorAndDropsTheQuery) {
    std::string protocol = "x", host = "x", port = "x", path = "x";
    Util::Path::Url::ParseUrl("https://h:8443/a?q=1", protocol, host, port, path);
    EXPECT_EQ(protocol, "https://");
    EXPECT_EQ(host, "h");
    EXPECT_EQ(port, "8443");
    EXPECT_EQ(path, "/a");

    // The same variables are reused, so stale values from the first call would show; with no
    // scheme the protocol is still "://" and port and path become empty.
    Util::Path::Url::ParseUrl("h", protocol, host, port, path);
    EXPECT_EQ(protocol, "://");
    EXPECT_EQ(host, "h");
    EXPECT_EQ(port, "");
    EXPECT_EQ(path, "");
}

TEST(UrlTest, RemoveLastSlashAndHasProtocolString) {
    const std::pair<std::string, std::string> slashes[] = {
        {"", ""}, {"/", ""}, {"http://", "http:"}, {"http://h//", "http://h"}, {"a/b", "a/b"},
    };
    for (const auto& [text, expected] : slashes)
        EXPECT_EQ(Util::Path::Url::RemoveLastSlash(text), expected) << text;

    EXPECT_TRUE(Util::Path::Url::HasProtocolString("http://h"));
    EXPECT_TRUE(Util::Path::Url::HasProtocolString("://"));
    EXPECT_FALSE(Util::Path::Url::HasProtocolString("/a/b"));
    EXPECT_FALSE(Util::Path::Url::HasProtocolString("http:/h"));
    EXPECT_FALSE(Util::Path::Url::HasProtocolString(""));
}

// Both helpers must give an empty string for an empty URL, a lone "#", or a URL ending in "/".
TEST(UrlUtilTest, LastPathAndFragment) {
    struct Case {
        std::string url, lastPath, fragment;
    };
    const Case cases[] = {
        {"http://h/d/x.pkg?t=1#opt", "x.pkg", "opt"},
        {"http://h/d/", "", ""},
        {"x.pkg", "x.pkg", ""},
        {"", "", ""},
        {"#", "", ""},
        {"http://h/a#b#c", "a#b", "c"},  // only the last "#" is cut
        {"http://h/a?b/c", "a", ""},
        {"http://h/a#b?c", "a", "b?c"},  // query cut first, then fragment
        {"/\xFF\xFE", "\xFF\xFE", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlutil::getLastPath(c.url), c.lastPath) << c.url;
        EXPECT_EQ(urlutil::getFragmentIdentifier(c.url), c.fragment) << c.url;
    }
}

// Which addresses the plug-in may ask the browser for, and which values name another scheme
// as a browser reads them.
TEST(UrlUtilTest, WebAddressesAndOtherSchemes) {
    // web is true only for http and https, matched case-insensitively; otherScheme is true for any
    // other scheme a browser would read.
    struct Case {
        std::string url;
        bool web, otherScheme;
    };
    const Case cases[] = {
        {"http://h/x", true, false},
        {"HTTPS://h/x", true, false},
        {"file:///etc/passwd", false, true},
        {"FILE://localhost/etc", false, true},
        {"ftp://h/x", false, true},
        {"javascript:alert(1)", false, true},
        {" \x01javascript:alert(1)", false, true},  // spaces and controls before it dropped
        {"java\nscr\tipt:alert(1)", false, true},   // tabs and line breaks dropped
        {"data:text/html,x", false, true},
        {"a+b-c.d:x", false, true},
        {"example.com:8080", false, true},           // a browser reads a scheme here
        {"h.example/x?next=ftp://y", false, false},  // "://" only inside the query
        {"/relative?u=file://x", false, false},
        {"?a=b:c", false, false},
        {"//h/x:y", false, false},
        {"example.com", false, false},
        {"://h", false, false},
        {"1http://h", false, false},  // a scheme starts with a letter
        {"http:/h", false, false},
        {"httpx://h", false, true},
        {"", false, false},
    };
    // The two predicates are never both true for any row, so a value is a web address, another
    // scheme, or neither.
    for (const Case& c : cases) {
        EXPECT_EQ(urlutil::isWebAddress(c.url), c.web) << c.url;
        EXPECT_EQ(urlutil::hasOtherScheme(c.url), c.otherScheme) << c.url;
    }
}

// browserCleaned trims spaces and control characters at both ends and removes tabs and line breaks
// inside, keeping inner spaces; withoutTabsAndLineBreaks removes only tabs and line breaks,
// leaving edge spaces and controls.
TEST(UrlUtilTest, BrowserCleaning) {
    EXPECT_EQ(urlutil::browserCleaned(" \t\x01http://h/a\tb\r\nc \n"), "http://h/abc");
    EXPECT_EQ(urlutil::browserCleaned("/a b"), "/a b");
    EXPECT_EQ(urlutil::browserCleaned("\n \n"), "");
    EXPECT_EQ(urlutil::withoutTabsAndLineBreaks("\t1\r2\n3 \x01"), "123 \x01");
}

}  // namespace
