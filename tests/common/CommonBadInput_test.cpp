// Every utility of common/ takes any byte string: empty, without the separators it looks for,
// made only of separators, huge, or full of bytes from 0x80 up. Run under the sanitizer build,
// these catch reads out of bounds and undefined arithmetic; the checks below pin the few
// properties that hold for every input.
#include "common/CStringUtil.h"
#include "common/Uri.h"
#include "common/Url.h"
#include "common/urlutil.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> hostileTexts() {
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    const std::string huge(1 << 20, 'a');
    std::vector<std::string> texts = {
        "",
        std::string(1, '\0'),
        ":",
        "::",
        ":/",
        "://",
        ":///",
        "?",
        "#",
        "/",
        "//",
        ".",
        "..",
        "&",
        "=",
        "%",
        "*",
        "?://",
        "#?/:",
        "a?b://c",
        "x://?#",
        "*.*.*",
        ":@[]:",
        "\xFF",
        "\x80\x80",
        "\xEC\x84",
        allBytes,
        huge,
        std::string(1 << 20, ':'),
        std::string(1 << 20, '.'),
        std::string(1 << 20, '/'),
        std::string(1 << 20, '9'),
        std::string(1 << 20, '\xFF'),
        "http://" + huge + ":" + huge + "/" + huge + "?" + huge + "#" + huge,
    };
    return texts;
}

TEST(CommonBadInputTest, EveryFunctionTakesAnyByteString) {
    const std::vector<std::string> texts = hostileTexts();
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        std::vector<std::string> pieces;
        for (char separator : {':', '.', '\0', '\xFF'}) {
            CStringUtil::StringToken(text, separator, pieces);
            EXPECT_FALSE(pieces.empty() && text.find(separator) == std::string::npos);
        }
        EXPECT_EQ(CStringUtil::ToLower(text).size(), text.size());
        CStringUtil::ATOI(text);
        CStringUtil::IsRelativeURL(text);
        CStringUtil::FillCabDomain(text, text);
        const std::string encoded = CStringUtil::UrlEncode(text);
        EXPECT_EQ(encoded.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%"),
                  std::string::npos);
        std::string key = text;
        CStringUtil::GetVauleFromQueryStyleString(text, key);
        EXPECT_TRUE(CStringUtil::EndsWith(text, text));
        CStringUtil::EndsWith(text, "/");
        CStringUtil::RemovePort(text);
        CStringUtil::IsAllowDomain(text, text);
        CStringUtil::IsAllowDomain("*", text);
        std::string matched;
        CStringUtil::IsAllowDomains({text, "*"}, text, matched);

        urlutil::getLastPath(text);
        urlutil::getFragmentIdentifier(text);
        Util::Path::Url::HasProtocolString(text);
        const std::string trimmed = Util::Path::Url::RemoveLastSlash(text);
        EXPECT_TRUE(trimmed.empty() || trimmed.back() != '/');
        std::string protocol, host, port, path;
        Util::Path::Url::ParseUrl(text, protocol, host, port, path);

        // The pieces of a URL never overlap: together they are never longer than the URL.
        const Uri uri = Uri::parse(text);
        EXPECT_LE(uri.m_protocol.size() + uri.m_host.size() + uri.m_port.size() +
                      uri.m_path.size() + uri.m_query.size(),
                  text.size());
    }
}

}  // namespace
