#pragma once
// The network interfaces as SystemConfiguration lists them (SCNetworkInterfaceCopyAll): the
// hardware interfaces only (Ethernet, IEEE80211, FireWire), not the loopback, tunnels or other
// link types, with their BSD names ("en0", "en1", ..., "fw0", ...) in the order a Mac gives
// them. getifaddrs (MacPosix.h) uses the same names.
#include <string>
#include <vector>

namespace macos {

struct NetworkInterface {
    std::string bsdName;          // "en0"
    std::string hardwareAddress;  // "00:1e:c2:a4:5b:11": lower-case, two digits, ":"; or ""
    std::string type;             // "Ethernet", "IEEE80211", "FireWire"
    std::string configuration;    // "" when the interface has none (nil on a Mac)
};

std::vector<NetworkInterface> copyAllNetworkInterfaces();

}  // namespace macos
