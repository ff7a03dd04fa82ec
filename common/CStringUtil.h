#pragma once
// Byte-string helpers shared by the install manager, the catalogue and the platform services:
// case folding, splitting, URL pieces, percent-encoding for report parameters, reading a value
// out of a query-style reply, and the allowed-domain check. Every byte is one character; no
// operation keeps state, and every one accepts any byte string.
#include <string>
#include <vector>

class CStringUtil {
public:
    CStringUtil() = default;
    virtual ~CStringUtil() = default;

    // Every byte through C tolower (bytes from 0x80 up are left alone).
    static std::string ToLower(std::string text);

    // Clears pieces, then: text without the separator -> the whole text as the only piece (even
    // ""); otherwise the non-empty pieces between separators, in order. Always returns 0.
    static int StringToken(std::string text, char separator, std::vector<std::string>& pieces);

    // The leading decimal number as C atoi reads it; values beyond int are clamped to
    // INT_MIN / INT_MAX instead of overflowing.
    static int ATOI(std::string text);

    // A relative url (see IsRelativeURL) gets domain in front, byte for byte; any other url
    // comes back unchanged.
    static std::string FillCabDomain(std::string domain, std::string url);

    // True exactly for a non-empty url without "://" that begins with "/".
    static bool IsRelativeURL(std::string url);

    // Letters and digits stay, a space becomes "+", every other byte "%XX" (upper-case hex).
    static std::string UrlEncode(const std::string& text);

    // Appends "=" to key (the caller sees the change) and returns what follows the first
    // occurrence of it in text, up to the next "&" or the end; "" when it does not occur.
    // A plain substring search: "Seq" is found inside "clientSeq=5".
    static std::string GetVauleFromQueryStyleString(const std::string& text, std::string& key);

    // True when the last occurrence of suffix ends the text; an empty suffix is always true.
    static bool EndsWith(const std::string& text, std::string suffix);

    // "h:8080" -> "h"; "scheme://h:8080/p" -> "scheme://h"; "[::1]:8080" -> "[::1]" (the port
    // of an IPv6 address follows its "]"); a value without a port, an IPv6 address without
    // brackets, or one with "://" but no scheme before it, comes back unchanged.
    static std::string RemovePort(std::string value);

    // Ignoring case and ports: an IP address (IPv4 in any form a browser reads, IPv6 with or
    // without brackets) matches only the same address. Two host names compare the rightmost
    // labels they have in common; a "*" label matches any label, and a "*" as the pattern's
    // leftmost label accepts at once. The pattern "*" accepts every host.
    static bool IsAllowDomain(std::string pattern, std::string host);

    // Tries the patterns in order. On the first match, matched = host and true; otherwise
    // matched = the first pattern (or "" for an empty list) and false.
    static bool IsAllowDomains(std::vector<std::string> patterns, std::string host,
                               std::string& matched);
};
