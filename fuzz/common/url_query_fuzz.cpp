// Feeds one input to every URL, domain and query-string utility. The input is also split at
// its first line end into two texts (pattern and host, reply and key, domain and url) so the
// two-argument operations see independent values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/CStringUtil.h"
#include "common/Uri.h"
#include "common/Url.h"
#include "common/urlutil.h"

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
    CStringUtil::IsAllowDomain(first, second);
    std::string matched;
    std::vector<std::string> patterns;
    CStringUtil::StringToken(first, ',', patterns);
    CStringUtil::IsAllowDomains(patterns, second, matched);
    return 0;
}
