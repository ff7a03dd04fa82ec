// Feeds one input to every URL, domain and query-string utility. The input is also split at
// its first line end into two texts (pattern and host, reply and key, domain and url) so the
// two-argument operations see independent values.
#include <arpa/inet.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "common/CStringUtil.h"
#include "common/Uri.h"
#include "common/Url.h"
#include "common/urlutil.h"

namespace {

struct LibcAddress {
    int family = 0;  // 0: not an address
    std::array<unsigned char, 16> bytes{};
    // Not an address in any form: the last label holds a character no number has.
    bool plainName = false;
};

// The host of a pattern or host text as inet_pton and inet_aton read it, after the port:
// "[v6]", "[v6]:port", a bare v6 text, or else the text before any ":" as IPv4 in any form
// inet_aton takes ("30.40", "0x7f.1"), with one final "." allowed as a browser allows it.
LibcAddress libcAddress(std::string text) {
    LibcAddress address;
    if (!text.empty() && text[0] == '[') {
        const std::string::size_type close = text.find(']');
        if (close == std::string::npos) return address;
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return address;
        text = text.substr(1, close - 1);
    } else {
        unsigned char ignored[16];
        if (inet_pton(AF_INET6, text.c_str(), ignored) != 1) text = text.substr(0, text.find(':'));
    }
    if (inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET6;
        return address;
    }
    if (!text.empty() && text.back() == '.') text.pop_back();
    const std::string last =
        text.substr(text.rfind('.') == std::string::npos ? 0 : text.rfind('.') + 1);
    address.plainName =
        !last.empty() && text.find('\0') == std::string::npos &&
        last.find_first_not_of("0123456789abcdefx") != std::string::npos &&
        last.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
    in_addr v4{};
    // inet_aton stops at white space; an address here has none.
    if (text.find_first_of(" \t\n\r\f\v") == std::string::npos &&
        text.find('\0') == std::string::npos && inet_aton(text.c_str(), &v4) != 0) {
        address.family = AF_INET;
        std::memcpy(address.bytes.data(), &v4, sizeof v4);
    }
    return address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string::size_type split = input.find('\n');
    const std::string first = input.substr(0, split);
    const std::string second = split == std::string::npos ? input : input.substr(split + 1);

    const Uri uri = Uri::parse(input);
    if (uri.m_protocol.size() + uri.m_host.size() + uri.m_port.size() + uri.m_path.size() +
            uri.m_query.size() >
        input.size())
        __builtin_trap();  // pieces of a URL never overlap
    // A host that passes holds nothing that ends an authority or starts a user name.
    if (uri.hasValidHost() && uri.m_host.find_first_of("/?#\\@ %") != std::string::npos)
        __builtin_trap();

    std::string protocol, host, port, path;
    Util::Path::Url::ParseUrl(input, protocol, host, port, path);
    Util::Path::Url::RemoveLastSlash(input);
    Util::Path::Url::HasProtocolString(input);
    urlutil::getLastPath(input);
    urlutil::getFragmentIdentifier(input);
    if (urlutil::isWebAddress(input) && urlutil::hasOtherScheme(input))
        __builtin_trap();  // a web address names no other scheme
    if (urlutil::hasOtherScheme(input) && urlutil::schemeOf(input).empty())
        __builtin_trap();  // another scheme is a scheme
    if (urlutil::browserCleaned(input).find_first_of("\t\r\n") != std::string::npos)
        __builtin_trap();  // what a browser drops is gone

    CStringUtil::UrlEncode(input);
    CStringUtil::RemovePort(input);
    CStringUtil::IsRelativeURL(input);
    CStringUtil::FillCabDomain(first, second);
    CStringUtil::EndsWith(first, second);
    std::string key = second;
    CStringUtil::GetVauleFromQueryStyleString(first, key);
    // An address allows only itself: when the pattern or the host reads as an IP address (as
    // the C library reads one, the old short IPv4 forms included), a match means both are the
    // same address. "*" alone allows everything.
    if (CStringUtil::IsAllowDomain(first, second) && first != "*") {
        const LibcAddress pattern = libcAddress(CStringUtil::ToLower(first));
        const LibcAddress host = libcAddress(CStringUtil::ToLower(second));
        if (pattern.family != 0 && host.family != 0 &&
            (pattern.family != host.family || pattern.bytes != host.bytes))
            __builtin_trap();  // two addresses, not the same
        if ((pattern.family != 0 && host.plainName) || (host.family != 0 && pattern.plainName))
            __builtin_trap();  // an address and a host name
    }
    std::string matched;
    std::vector<std::string> patterns;
    CStringUtil::StringToken(first, ',', patterns);
    CStringUtil::IsAllowDomains(patterns, second, matched);
    return 0;
}
