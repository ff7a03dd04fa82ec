/*
 * Pins the observable behaviour of each CStringUtil function on table-driven cases, including
 * empty text, bytes from 0x80 up, embedded NULs and surprising matches. Each test loops over a
 * table and streams the input into the failure message, so a failing row names itself. Several
 * rows record results that follow from plain substring search or plain concatenation rather than
 * from URL or host grammar; such rows are marked with their reason and are kept as they are.
 */
#include "common/CStringUtil.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

// Empty pieces between, before or after separators are dropped, yet a text with no separator, even
// the empty text, comes back as one piece; a NUL or a byte from 0x80 up works as a separator too.
TEST(CStringUtilTest, StringTokenDropsEmptyPiecesButKeepsASeparatorFreeText) {
    struct Case {
        std::string text;
        char separator;
        Pieces expected;
    };
    const Case cases[] = {
        {"", ':', {""}},
        {"abc", ':', {"abc"}},
        {":", ':', {}},
        {"::::", ':', {}},
        {"a..b.", '.', {"a", "b"}},
        {".a", '.', {"a"}},
        {"a.b.c", '.', {"a", "b", "c"}},
        {"\xEC\x84\xA4.\xFF", '.', {"\xEC\x84\xA4", "\xFF"}},
        {std::string("a\0b", 3), '\0', {"a", "b"}},
    };
    for (const Case& c : cases) {
        // Seeding with "stale" shows that StringToken replaces the vector's contents rather than
        // appending to them.
        Pieces pieces{"stale"};
        EXPECT_EQ(CStringUtil::StringToken(c.text, c.separator, pieces), 0);
        EXPECT_EQ(pieces, c.expected) << "text: " << c.text;
    }
}

// Only A to Z are folded; UTF-8 bytes such as those of É pass through unchanged.
TEST(CStringUtilTest, ToLowerFoldsAsciiOnly) {
    EXPECT_EQ(CStringUtil::ToLower("AbC-Z09"), "abc-z09");
    EXPECT_EQ(CStringUtil::ToLower("\xC3\x89\x80\xFF"), "\xC3\x89\x80\xFF");
    EXPECT_EQ(CStringUtil::ToLower(""), "");
}

// Leading spaces and a sign are read, and reading stops at the first non-digit; no digits gives 0.
// "2147483648" is INT_MAX + 1 and clamps to INT_MAX.
TEST(CStringUtilTest, AtoiReadsTheLeadingNumberAndClampsHugeOnes) {
    const std::pair<std::string, int> cases[] = {
        {"42", 42},
        {"  -7xyz", -7},
        {"+3", 3},
        {"x1", 0},
        {"", 0},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
        {"2147483648", INT_MAX},
        {"\xFF"
         "12",
         0},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CStringUtil::ATOI(text), expected) << text;
}

TEST(CStringUtilTest, OnlyUrlsStartingWithSlashAndWithoutSchemeAreRelative) {
    const std::pair<std::string, bool> cases[] = {
        {"/a/b.pkg", true}, {"/", true},           {"a/b.pkg", false},
        {"", false},        {"http://h/a", false}, {"/x?u=http://h", false},
    };
    for (const auto& [url, relative] : cases) {
        EXPECT_EQ(CStringUtil::IsRelativeURL(url), relative) << url;
        EXPECT_EQ(CStringUtil::FillCabDomain("https://d.example/", url),
                  relative ? "https://d.example/" + url : url)
            << url;
    }
}

// Even the unreserved "-_.~" are percent-encoded, always with uppercase hex; only a space becomes
// '+'.
TEST(CStringUtilTest, UrlEncodeKeepsOnlyAlphanumericsAndTurnsSpaceIntoPlus) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a b-c", "a+b%2Dc"},
        {"~", "%7E"},
        {"-_.~", "%2D%5F%2E%7E"},
        {"\xEC\x84\xA4", "%EC%84%A4"},
        {std::string("\0\n\xFF", 3), "%00%0A%FF"},
        {"AZaz09", "AZaz09"},
        {"a=1&b=%", "a%3D1%26b%3D%25"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CStringUtil::UrlEncode(text), expected);
}

// The key gets "=" appended in place and the first occurrence anywhere in the text is found; the
// value runs to the next '&' or the end. An empty key becomes "=", matching the first '='.
TEST(CStringUtilTest, QueryStyleValueIsAPlainSubstringSearchThatExtendsTheKey) {
    struct Case {
        std::string text, key, expected;
    };
    const Case cases[] = {
        {"result=true&clientSeq=12", "result", "true"},
        {"result=true&clientSeq=12", "clientSeq", "12"},
        {"result=true&clientSeq=12", "missing", ""},
        {"clientSeq=5", "Seq", "5"},  // found inside another key
        {"a=x&b=c=1", "c", "1"},      // found inside another value
        {"result=", "result", ""},
        {"", "", ""},
        {"=v&", "", "v"},
        {"k=\xFF\xFE&", "k", "\xFF\xFE"},
    };
    for (const Case& c : cases) {
        std::string key = c.key;
        EXPECT_EQ(CStringUtil::GetVauleFromQueryStyleString(c.text, key), c.expected)
            << c.text << " / " << c.key;
        EXPECT_EQ(key, c.key + "=");
    }
}

// Only the last occurrence of the suffix is compared, so ".dmg.pkg" fails; an empty suffix always
// matches.
TEST(CStringUtilTest, EndsWithLooksAtTheLastOccurrence) {
    struct Case {
        std::string text, suffix;
        bool expected;
    };
    const Case cases[] = {
        {"a.dmg", ".dmg", true}, {".dmg.pkg", ".dmg", false}, {"x.dmg.dmg", ".dmg", true},
        {"dmg", ".dmg", false},  {"abc", "", true},           {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CStringUtil::EndsWith(c.text, c.suffix), c.expected);
}

// With a scheme, the path after a port goes too, but a URL with no port stays whole, path
// included.
TEST(CStringUtilTest, RemovePortKeepsSchemeAndHost) {
    const std::pair<std::string, std::string> cases[] = {
        {"h:8080", "h"},
        {"h", "h"},
        {"", ""},
        {"https://h:8080/p", "https://h"},
        {"https://h/p", "https://h/p"},
        {"https://h", "https://h"},
        {"://", "://"},        // too few pieces: unchanged
        {"://h:1", "://h:1"},  // no scheme before "://": unchanged
        {":::", ":::"},
        {":8080", "8080"},
        // An IPv6 address's port follows its "]"; without brackets it has none.
        {"[::1]:8080", "[::1]"},
        {"[::1]", "[::1]"},
        {"::1", "::1"},
        {"2001:db8::10", "2001:db8::10"},
        {"http://[::1]:8080/p", "http://[::1]"},
        {"http://[::1]/p", "http://[::1]/p"},
        {"[::1", "[::1"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(CStringUtil::RemovePort(value), expected) << value;
}

// Labels are compared from the right over the shorter name's count, case-insensitively and
// ignoring any port; a "*" label matches any one label.
TEST(CStringUtilTest, AllowDomainComparesTheCommonRightmostLabels) {
    struct Case {
        std::string pattern, host;
        bool expected;
    };
    const Case cases[] = {
        {"b.c", "a.b.c", true},
        {"b.c", "x.a.b.c", true},
        {"a.b.c", "b.c", true},  // only the common length counts, in either direction
        {"*.b.c", "x.b.c", true},
        {"*.b.c", "b.c", true},
        {"x.*.c", "x.y.c", true},
        {"x.*.c", "z.y.c", false},
        {"b.c", "b.d", false},
        {"b.c", "a.e.c", false},
        {"b.c", "b.c:8080", true},
        {"b.c:443", "b.c", true},
        {"B.C", "a.b.c", true},
        {"*", "anything.example", true},
        {"*", "x", true},
        {".", "a.b", false},
        {"a.b", "..", false},
        {"http://b.c", "b.c", false},  // a pattern is a host name, not a URL
        {"\xEC\x84\xA4.kr", "a.\xEC\x84\xA4.kr", true},
        {"b.c", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CStringUtil::IsAllowDomain(c.pattern, c.host), c.expected)
            << c.pattern << " vs " << c.host;
}

// An IP address, in allowDomains or as the host, matches only the same address, with or
// without brackets and port; the suffix rule is for host names. A browser reads a host whose
// last label is a number as IPv4, in the old short forms too: "30.40" is 30.0.0.40.
TEST(CStringUtilTest, AllowDomainMatchesAnAddressOnlyByItself) {
    struct Case {
        std::string pattern, host;
        bool expected;
    };
    const Case cases[] = {
        {"[::1]", "[::1]", true},
        {"[::1]", "[::1]:8080", true},
        {"[::1]:443", "[0:0::1]", true},
        {"::1", "[::1]:81", true},
        {"[::1]", "[::ffff:127.0.0.2]", false},
        {"[::1]", "[::2]", false},
        {"[2001:db8::10]", "[2001:ffff::1]", false},
        {"[2001:db8::10]", "[2001:DB8:0:0:0:0:0:10]", true},
        {"[::ffff:127.0.0.1]", "127.0.0.1", false},  // another family is another address
        {"[::1]", "localhost", false},
        {"[::1]", "[", false},
        {"[", "[", false},
        {"10.20.30.40", "10.20.30.40", true},
        {"10.20.30.40", "10.20.30.40:8080", true},
        {"10.20.30.40", "30.40", false},
        {"10.20.30.40", "20.30.40", false},
        {"10.20.30.40", "x.10.20.30.40", false},
        {"30.40", "30.0.0.40", true},
        {"127.0.0.1", "0x7f.1", true},
        {"127.0.0.1", "2130706433", true},
        {"127.0.0.1", "0177.0.0.1", true},
        {"127.0.0.1", "127.0.0.1.", true},
        {"127.0.0.1", "127.0.0.256", false},  // no address: a browser refuses it
        {"127.0.0.1", "1.2.3.4.5", false},
        {"0.0.1", "127.0.0.1", false},
        {"*.0.0.1", "127.0.0.1", false},
        {"example.com", "127.0.0.1", false},
        {"localhost", "[::1]", false},
        {"*", "127.0.0.1", true},  // "*" alone accepts every host
        {"*", "[::1]", true},
        {"b.c", "a.b.c", true},    // names keep the suffix rule
        {"1x.b", "a.1x.b", true},  // a last label that is not a number makes a name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStringUtil::IsAllowDomain(c.pattern, c.host), c.expected)
            << c.pattern << " vs " << c.host;
    }
}

// On a match, matched is the host exactly as given, case and port included; on a miss it is the
// first pattern; with no patterns it is empty.
TEST(CStringUtilTest, AllowDomainsReportsTheHostOrTheFirstPattern) {
    std::string matched = "stale";
    EXPECT_FALSE(CStringUtil::IsAllowDomains({}, "a.b.c", matched));
    EXPECT_EQ(matched, "");

    EXPECT_TRUE(CStringUtil::IsAllowDomains({"x.y", "B.C"}, "A.b.c:81", matched));
    EXPECT_EQ(matched, "A.b.c:81");

    EXPECT_FALSE(CStringUtil::IsAllowDomains({"X.y", "z.w"}, "a.b.c", matched));
    EXPECT_EQ(matched, "X.y");
}

}  // namespace
