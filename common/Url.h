#pragma once
// URL helpers used when the page names its own address.
#include <string>

namespace Util {
namespace Path {

class Url {
public:
    Url() = delete;

    // True when the url contains "://".
    static bool HasProtocolString(std::string url);

    // Splits with Uri::parse. protocol is the scheme followed by "://" (just "://" without a
    // scheme); the query is dropped.
    static void ParseUrl(std::string url, std::string& protocol, std::string& host,
                         std::string& port, std::string& path);

    // The text without any trailing "/" ("http://" -> "http:").
    static std::string RemoveLastSlash(std::string text);
};

}  // namespace Path
}  // namespace Util
