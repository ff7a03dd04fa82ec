/*
 * Gives Mac code the POSIX uname and interface-list calls. uname passes straight through, while
 * getifaddrs copies the kernel's list into Nodes allocated here and renames each interface to the
 * BSD name the sysfs interface list assigns. The copy owns its names and addresses, so the
 * kernel's list is freed before returning. The result must be released with this module's
 * freeifaddrs, which deletes the Node that each entry begins.
 */
#include "platform/services/MacPosix.h"

#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "testbed/macos/SysfsNetworkInterfaces.h"

namespace macos {

namespace {

// One entry of our own copy of the list. Plain data with the entry first, so a pointer to the
// entry is a pointer to its node.
struct Node {
    struct ifaddrs entry;
    char name[32];  // kernel names are at most IFNAMSIZ (16) bytes
    sockaddr_storage address;
    sockaddr_storage netmask;
    sockaddr_storage broadcast;
};
static_assert(std::is_standard_layout_v<Node>);

// Decides how many bytes of the kernel's address to copy; an unknown family copies only the
// generic header size, which sockaddr_storage always holds.
std::size_t sockaddrSize(const sockaddr* address) {
    switch (address->sa_family) {
        case AF_INET:
            return sizeof(sockaddr_in);
        case AF_INET6:
            return sizeof(sockaddr_in6);
        case AF_PACKET:
            return sizeof(sockaddr_ll);
        default:
            return sizeof(sockaddr);
    }
}

// Returns the pointer to store in the entry, so a null kernel address stays null rather than
// pointing at zeroed storage.
sockaddr* copyInto(sockaddr_storage& storage, const sockaddr* address) {
    if (address == nullptr) return nullptr;
    std::memcpy(&storage, address, sockaddrSize(address));
    return reinterpret_cast<sockaddr*>(&storage);
}

struct KernelListFree {
    void operator()(struct ifaddrs* list) const { ::freeifaddrs(list); }
};

}  // namespace

int uname(struct utsname* name) {
    return ::uname(name);
}

int getifaddrs(struct ifaddrs** list) {
    if (list == nullptr) {
        errno = EINVAL;
        return -1;
    }
    *list = nullptr;
    struct ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) return -1;
    std::unique_ptr<struct ifaddrs, KernelListFree> kernelList(raw);

    // The loopback is named by hand because the sysfs list leaves it out; names missing from the
    // map, such as tunnels, keep their Linux name.
    std::map<std::string, std::string> macNames{{"lo", "lo0"}};
    for (const standin::SysfsNetworkInterface& interface :
         standin::sysfsNetworkInterfaces("/sys/class/net"))
        macNames[interface.linuxName] = interface.mac.bsdName;

    struct ifaddrs* head = nullptr;
    // tail points at the link the next node is hung on, which keeps the kernel's order without
    // walking the list again.
    struct ifaddrs** tail = &head;
    for (const struct ifaddrs* item = kernelList.get(); item != nullptr; item = item->ifa_next) {
        Node* node = new (std::nothrow) Node{};
        if (node == nullptr) {
            // Frees the nodes linked so far; the kernel's list is freed by kernelList's destructor
            // on this return.
            macos::freeifaddrs(head);
            errno = ENOMEM;
            return -1;
        }
        const std::string linuxName = item->ifa_name ? item->ifa_name : "";
        auto renamed = macNames.find(linuxName);
        const std::string& name = renamed == macNames.end() ? linuxName : renamed->second;
        // snprintf cuts any name longer than the 31 characters that name holds and always
        // terminates it.
        std::snprintf(node->name, sizeof node->name, "%s", name.c_str());
        node->entry.ifa_name = node->name;
        node->entry.ifa_flags = item->ifa_flags;
        node->entry.ifa_addr = copyInto(node->address, item->ifa_addr);
        node->entry.ifa_netmask = copyInto(node->netmask, item->ifa_netmask);
        node->entry.ifa_broadaddr = copyInto(node->broadcast, item->ifa_broadaddr);
        node->entry.ifa_data = nullptr;  // Linux's statistics mean nothing to Mac code
        *tail = &node->entry;
        tail = &node->entry.ifa_next;
    }
    *list = head;
    return 0;
}

void freeifaddrs(struct ifaddrs* list) {
    while (list != nullptr) {
        struct ifaddrs* next = list->ifa_next;
        // Valid because each entry is the first member of a standard-layout Node made by
        // getifaddrs above.
        delete reinterpret_cast<Node*>(list);
        list = next;
    }
}

}  // namespace macos
