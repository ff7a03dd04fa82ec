#pragma once
// A host as a browser reads it: an IP address or a host name. A browser takes a host whose
// last label is a number for an IPv4 address in any of the old forms ("10.20.30.40", but also
// "30.40" for 30.0.0.40, "0x7f.1" or "2130706433" for 127.0.0.1), and "[...]" for IPv6.
// Allowed-domain patterns compare addresses by value and names by their labels.
#include <array>
#include <string>

class HostAddress {
public:
    enum Kind {
        Name,     // a host name: compared label by label
        Address,  // an IPv4 or IPv6 address
        Invalid,  // looks like an address but is none: no browser connects to it
    };

    // `host` without a port; "[...]" or a bare text with ":" is read as IPv6.
    static HostAddress read(const std::string& host);

    Kind kind() const { return m_kind; }
    // The same address (only for two Address hosts); IPv4 and IPv6 are never the same, an
    // IPv4-mapped IPv6 address included.
    bool sameAddress(const HostAddress& other) const;

private:
    Kind m_kind = Invalid;
    bool m_ipv6 = false;
    std::array<unsigned char, 16> m_bytes{};
};
