#pragma once
// The Mac's interface list made from Linux's /sys/class/net.
//
// Ethernet-type links (ARPHRD_ETHER; "IEEE80211" when the link is wireless) and FireWire are
// listed. Interfaces backed by a device come first, then virtual ones, each in the kernel's
// interface-index order, and they get the BSD names a Mac would give them in that order.
// getifaddrs renames the kernel's interfaces by this list, so it keeps the Linux name beside
// the record the product sees.
#include <string>
#include <vector>

#include "platform/services/NetworkInterfaces.h"

namespace standin {

struct SysfsNetworkInterface {
    std::string linuxName;        // "eth0"
    macos::NetworkInterface mac;  // as copyAllNetworkInterfaces gives it
};

// The list from a folder laid out like /sys/class/net; empty when it cannot be read.
std::vector<SysfsNetworkInterface> sysfsNetworkInterfaces(const std::string& sysClassNet);

// The hardware address text of a sysfs "address" file written as macOS writes it; "" when the
// text is not a ":"-separated list of hexadecimal bytes.
std::string macHardwareAddress(const std::string& sysfsAddress);

}  // namespace standin
