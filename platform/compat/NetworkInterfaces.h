#pragma once
// The network interfaces as SystemConfiguration lists them (SCNetworkInterfaceCopyAll), read
// from Linux's /sys/class/net.
//
// Like a Mac, the list holds the hardware interfaces only: Ethernet-type links (ARPHRD_ETHER;
// "IEEE80211" when the link is wireless) and FireWire, not the loopback, tunnels or other link
// types. Interfaces backed by a device come first, then virtual ones, each in the kernel's
// interface-index order, and they get the BSD names a Mac would give them in that order: "en0",
// "en1", ... and "fw0", .... getifaddrs (MacPosix.h) uses the same names.
#include <string>
#include <vector>

namespace compat {

struct NetworkInterface {
    std::string bsdName;          // "en0"
    std::string linuxName;        // "eth0"
    std::string hardwareAddress;  // "00:1e:c2:a4:5b:11": lower-case, two digits, ":"; or ""
    std::string type;             // "Ethernet", "IEEE80211", "FireWire"
    std::string configuration;    // "" when the interface has none (nil on a Mac)
};

std::vector<NetworkInterface> copyAllNetworkInterfaces();

// The same, from a folder laid out like /sys/class/net (for tests).
std::vector<NetworkInterface> copyAllNetworkInterfaces(const std::string& sysClassNet);

// The hardware address text of a sysfs "address" file written as macOS writes it; "" when the
// text is not a ":"-separated list of hexadecimal bytes.
std::string macHardwareAddress(const std::string& sysfsAddress);

}  // namespace compat
