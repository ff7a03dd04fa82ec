#pragma once
// The macOS answers behind quillmarutil's system queries, read through the stand-in layer
// (SystemVersion.plist under the system root, SystemConfiguration's interface list, uname,
// getifaddrs).
#include <ifaddrs.h>

#include <string>
#include <vector>

#include "platform/services/NetworkInterfaces.h"

namespace macquillmarutil {

// ProductVersion / ProductName of SystemVersion.plist, read anew each call; "" when missing.
std::string getOSVersion();
std::string getOSName();

// "64" for the machine "x86_64", "32" for any other; "Unknown SystemType(uname failed)".
std::string getSystemType();
// The kernel's version field (its build description); "Unknown OSInfo(uname failed)".
std::string getOSInfo();

// The hardware address of the first Ethernet interface, or "".
std::string getMACAddress();
// The first IPv4 address of an interface whose name begins with "en", or "0.0.0.0".
std::string getIPAddress();

// The two choices above, on a given interface list (getMACAddress writes a system log line per
// interface) and a given getifaddrs list (getIPAddress writes its trace lines).
std::string macAddressOf(const std::vector<macos::NetworkInterface>& interfaces);
std::string ipAddressOf(const struct ifaddrs* list);

}  // namespace macquillmarutil
