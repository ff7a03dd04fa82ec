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

    // Whether the host is a host name (letters, digits, "-" and "."), an IPv4 address or a
    // bracketed IPv6 address, and the port is empty or a number: what a browser would connect
    // to, and nothing that another parser could read as a different host.
    bool hasValidHost() const;
};
