#pragma once
// A URL taken apart into five pieces without any decoding.
#include <string>

class Uri {
public:
    std::string m_query;     // with its leading "?"
    std::string m_path;      // with its leading "/"
    std::string m_protocol;  // the scheme, without "://"
    std::string m_host;
    std::string m_port;

    // Scheme only when the first ":" starts "://" with something after it (so "http://" has
    // none). The host is read as browsers read it: the authority ends at the first "/", "?",
    // "#" or "\", a user name ending in "@" is not part of the host, and "[...]" holds an IPv6
    // address. A "#" after the authority is not special: it stays in the path or the query. A
    // fragment right after the authority gives no path and no query.
    static Uri parse(const std::string& url);

    // Whether a browser would connect to the host and port: a host that is not empty and holds
    // no space, control character or character that a browser refuses in a host ("#", "%",
    // "/", ":", "<", ">", "?", "@", "[", "\\", "]", "^", "|"), or a bracketed IPv6 address,
    // and a port that is empty or a number up to 65535. Underscores and raw UTF-8 (an
    // internationalised name) pass, as browsers load them.
    bool hasValidHost() const;
};
