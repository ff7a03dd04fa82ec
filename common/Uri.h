#pragma once
// A URL taken apart into five pieces without any decoding or validation.
#include <string>

class Uri {
public:
    std::string m_query;     // with its leading "?"
    std::string m_path;      // with its leading "/"
    std::string m_protocol;  // the scheme, without "://"
    std::string m_host;
    std::string m_port;

    // Scheme only when the first ":" starts "://" with something after it (so "http://" has
    // none). A "#" is not special: it stays in the path or the query. A ":" or "/" that only
    // appears after the "?" belongs to the query.
    static Uri parse(const std::string& url);
};
