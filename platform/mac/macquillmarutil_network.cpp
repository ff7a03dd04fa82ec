/*
 * Picks this machine's hardware address and IPv4 address from the system's interface lists.
 * macAddressOf walks the interface list and logs each entry, and ipAddressOf walks a getifaddrs
 * chain and traces every family it meets. The get functions fetch the live lists and hand them
 * over, so the choosers can also be fed lists directly.
 */
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <memory>

#include "common/CStringUtil.h"
#include "common/Trace.h"
#include "platform/services/MacPosix.h"
#include "platform/services/SystemLog.h"
#include "platform/mac/macquillmarutil.h"

namespace macquillmarutil {

namespace {

struct InterfaceListFree {
    void operator()(struct ifaddrs* list) const { macos::freeifaddrs(list); }
};

// How Foundation prints a missing object.
const char* orNull(const std::string& text) {
    return text.empty() ? "(null)" : text.c_str();
}

}  // namespace

std::string macAddressOf(const std::vector<macos::NetworkInterface>& interfaces) {
    for (const macos::NetworkInterface& interface : interfaces) {
        macos::systemLog("hardwareaddress[%s] type[%s] conf[%s]", orNull(interface.hardwareAddress),
                         orNull(interface.type), orNull(interface.configuration));
        // Type is compared case-insensitively, so "Ethernet" matches; an Ethernet interface with
        // no address is passed over.
        if (!interface.hardwareAddress.empty() &&
            CStringUtil::ToLower(interface.type) == "ethernet")
            return interface.hardwareAddress;
    }
    return "";
}

std::string getMACAddress() {
    return macAddressOf(macos::copyAllNetworkInterfaces());
}

std::string ipAddressOf(const struct ifaddrs* list) {
    for (const struct ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr) continue;
        const int family = item->ifa_addr->sa_family;
        const char* name = item->ifa_name ? item->ifa_name : "";
        trace("%s  address family: %d%s\n", name, family,
              family == AF_INET    ? " (AF_INET)"
              : family == AF_INET6 ? " (AF_INET6)"
                                   : "");
        // Only IPv4 on a name starting with "en" qualifies: "en0" passes, "lo0" does not, and an
        // IPv6 address on en0 is skipped.
        if (family != AF_INET || std::string(name).compare(0, 2, "en") != 0) continue;

        char host[NI_MAXHOST];
        // The length of sockaddr_in fits because only AF_INET entries get here; a failed lookup
        // moves on to the next interface.
        const int result = getnameinfo(item->ifa_addr, sizeof(struct sockaddr_in), host,
                                       sizeof host, nullptr, 0, NI_NUMERICHOST);
        if (result != 0) {
            trace("getnameinfo() failed: %s\n", gai_strerror(result));
            continue;
        }
        trace("\taddress: <%s>\n", host);
        return host;
    }
    return "0.0.0.0";
}

std::string getIPAddress() {
    struct ifaddrs* raw = nullptr;
    if (macos::getifaddrs(&raw) == -1) {
        std::perror("getifaddrs");
        return "0.0.0.0";
    }
    // The chain is freed through macos::freeifaddrs however ipAddressOf returns.
    std::unique_ptr<struct ifaddrs, InterfaceListFree> list(raw);
    return ipAddressOf(list.get());
}

}  // namespace macquillmarutil
