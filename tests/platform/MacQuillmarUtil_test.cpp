/*
 * Tests the macOS helpers: how the MAC address is picked from an interface list, how the IPv4
 * address is picked from a hand-built getifaddrs list, and how the system queries match uname and
 * the system version plist. InterfaceList owns its entries and links their ifaddrs records into
 * the chain ipAddressOf walks. The last test checks that quillmarutil returns exactly what
 * macquillmarutil gives.
 */
#include "platform/mac/macquillmarutil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/services/PlistFile.h"
#include "platform/services/macpaths.h"
#include "platform/mac/quillmarutil.h"

namespace {

using macos::NetworkInterface;

TEST(MacQuillmarUtilTest, MacAddressIsTheFirstEthernetWithAnAddress) {
    struct Case {
        std::vector<NetworkInterface> interfaces;
        std::string expected;
    };
    // Wi-Fi and Ethernet without an address are passed over, "ETHERNET" shows the type is matched
    // without regard to case, and a list with no wired card or no cards gives "".
    const Case cases[] = {
        {{{"en0", "a4:5e:60:e8:7f:1b", "IEEE80211", ""},
          {"en1", "", "Ethernet", ""},
          {"en2", "00:1e:c2:a4:5b:11", "Ethernet", ""},
          {"en3", "00:1e:c2:a4:5b:12", "Ethernet", ""}},
         "00:1e:c2:a4:5b:11"},
        {{{"en0", "00:00:00:00:00:01", "ETHERNET", ""}}, "00:00:00:00:00:01"},
        {{{"en0", "a4:5e:60:e8:7f:1b", "IEEE80211", ""}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(macquillmarutil::macAddressOf(c.interfaces), c.expected);
        const std::string logged = testing::internal::GetCapturedStderr();
        // An empty list logs nothing, so only the first interface's log line is checked.
        if (c.interfaces.empty()) continue;
        const NetworkInterface& first = c.interfaces[0];
        // An empty hardware address is logged as "(null)", just as the empty configuration is.
        const std::string address =
            first.hardwareAddress.empty() ? "(null)" : first.hardwareAddress;
        EXPECT_NE(logged.find("] hardwareaddress[" + address + "] type[" + first.type +
                              "] conf[(null)]\n"),
                  std::string::npos)
            << logged;
    }
}

// A hand-made getifaddrs list.
class InterfaceList {
public:
    void addIPv4(const char* name, const char* address) {
        // Entries live on the heap, so growing the vector never moves an ifaddrs record or its
        // name, and the ifa_next and ifa_name pointers stay valid.
        auto& entry = m_entries.emplace_back(std::make_unique<Entry>());
        entry->v4.sin_family = AF_INET;
        inet_pton(AF_INET, address, &entry->v4.sin_addr);
        link(name, reinterpret_cast<sockaddr*>(&entry->v4));
    }
    void addIPv6(const char* name, const char* address) {
        auto& entry = m_entries.emplace_back(std::make_unique<Entry>());
        entry->v6.sin6_family = AF_INET6;
        inet_pton(AF_INET6, address, &entry->v6.sin6_addr);
        link(name, reinterpret_cast<sockaddr*>(&entry->v6));
    }
    // An entry with a null ifa_addr, which ipAddressOf must skip without reading an address.
    void addWithoutAddress(const char* name) {
        m_entries.emplace_back(std::make_unique<Entry>());
        link(name, nullptr);
    }
    // Null for an empty list, the same end marker the last entry's ifa_next holds.
    const ifaddrs* head() const { return m_entries.empty() ? nullptr : &m_entries[0]->item; }

private:
    struct Entry {
        ifaddrs item{};
        std::string name;
        sockaddr_in v4{};
        sockaddr_in6 v6{};
    };
    // Points ifa_name at the entry's own string and chains the previous entry to this one; the
    // newest entry's ifa_next stays null from value-initialisation.
    void link(const char* name, sockaddr* address) {
        Entry& entry = *m_entries.back();
        entry.name = name;
        entry.item.ifa_name = entry.name.data();
        entry.item.ifa_addr = address;
        if (m_entries.size() > 1) m_entries[m_entries.size() - 2]->item.ifa_next = &entry.item;
    }
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// en5 has no address and prints nothing; en0 is only IPv6 and bridge0 is not an "en" name, so en1
// is the first match and the walk stops there, never printing en2.
TEST(MacQuillmarUtilTest, IpAddressIsTheFirstIPv4OfAnEnInterface) {
    InterfaceList list;
    list.addIPv4("lo0", "127.0.0.1");
    list.addWithoutAddress("en5");
    list.addIPv6("en0", "fd00::2");
    list.addIPv4("bridge0", "10.0.0.1");
    list.addIPv4("en1", "192.0.2.2");
    list.addIPv4("en2", "192.0.2.3");
    testing::internal::CaptureStdout();
    EXPECT_EQ(macquillmarutil::ipAddressOf(list.head()), "192.0.2.2");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "lo0  address family: 2 (AF_INET)\n"
              "en0  address family: 10 (AF_INET6)\n"
              "bridge0  address family: 2 (AF_INET)\n"
              "en1  address family: 2 (AF_INET)\n"
              "\taddress: <192.0.2.2>\n");
}

TEST(MacQuillmarUtilTest, NoEnInterfaceGivesZeroAddress) {
    InterfaceList onlyOthers;
    onlyOthers.addIPv4("lo0", "127.0.0.1");
    onlyOthers.addIPv4("eth0", "192.0.2.2");
    onlyOthers.addIPv4("e", "192.0.2.3");
    testing::internal::CaptureStdout();
    EXPECT_EQ(macquillmarutil::ipAddressOf(onlyOthers.head()), "0.0.0.0");
    EXPECT_EQ(macquillmarutil::ipAddressOf(nullptr), "0.0.0.0");
    testing::internal::GetCapturedStdout();
}

TEST(MacQuillmarUtilTest, SystemQueriesOfThisComputer) {
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    // Only the machine name "x86_64" counts as 64-bit; any other machine gives "32".
    EXPECT_EQ(macquillmarutil::getSystemType(),
              std::string(name.machine) == "x86_64" ? "64" : "32");
    EXPECT_EQ(macquillmarutil::getOSInfo(), name.version);
    EXPECT_EQ(macquillmarutil::getOSName(), "Mac OS X");
    EXPECT_EQ(macquillmarutil::getOSVersion(),
              macos::plistStringValue(QM_PATH_SYSTEM_VERSION_PLIST, "ProductVersion"));

    // getIPAddress prints while it walks the interfaces, so both streams are captured and thrown
    // away.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string ip = macquillmarutil::getIPAddress();
    in_addr parsed{};
    // Only the form is checked, since the address depends on the computer running the test.
    EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
    // quillmarutil adds nothing to the platform's answers.
    EXPECT_EQ(quillmarutil::getIPAddress(), ip);
    EXPECT_EQ(quillmarutil::getMACAddress(), macquillmarutil::getMACAddress());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(quillmarutil::getOSName(), macquillmarutil::getOSName());
    EXPECT_EQ(quillmarutil::getOSVersion(), macquillmarutil::getOSVersion());
    EXPECT_EQ(quillmarutil::getSystemType(), macquillmarutil::getSystemType());
    EXPECT_EQ(quillmarutil::getOSInfo(), macquillmarutil::getOSInfo());
}

}  // namespace
