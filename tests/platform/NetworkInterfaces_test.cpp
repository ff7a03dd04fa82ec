/*
 * Tests how sysfsNetworkInterfaces turns a /sys/class/net folder into macOS-style interfaces:
 * which folders count, their order, their BSD names, type names and addresses. macHardwareAddress
 * normalises address text, and macos::getifaddrs is checked to report the loopback under its macOS
 * name. The fixture writes each interface's type, ifindex and address files, plus an empty device
 * folder for cards and an optional extra folder such as "wireless".
 */
#include "testbed/macos/SysfsNetworkInterfaces.h"

#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/services/MacPosix.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A /sys/class/net of a laptop with a wired and a wireless card, a container bridge, the
// loopback, a tunnel and a FireWire port, listed in an order unlike the kernel's.
class NetworkInterfacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        add("docker0", 1, 2, "02:42:AC:11:00:01", false);
        add("wlp2s0", 1, 5, "a4:5e:60:e8:7f:1b", true, "wireless");
        add("lo", 772, 1, "00:00:00:00:00:00", false);
        add("enp0s3", 1, 3, "0:1e:c2:a4:5b:11", true);
        add("tun0", 65534, 6, "", false);
        add("fw0", 24, 7, "00:11:22:33:44:55:66:77", true);
        add("veth9", 1, 4, "", false);
        // A folder with no files at all, which must be left out of the list.
        fs::create_directories(m_root / "broken");  // no files at all
    }
    void add(const std::string& name, int type, int index, const std::string& address,
             bool hasDevice, const std::string& extra = "") {
        const fs::path dir = m_root / name;
        fs::create_directories(dir);
        std::ofstream(dir / "type") << type << "\n";
        std::ofstream(dir / "ifindex") << index << "\n";
        std::ofstream(dir / "address") << address << "\n";
        if (hasDevice) fs::create_directories(dir / "device");
        if (!extra.empty()) fs::create_directories(dir / extra);
    }

    quillmar::testing::TempDir m_dir;
    const fs::path m_root{m_dir.path()};
};

// The expected list puts interfaces with a device folder first and the rest after, each group in
// ifindex order; lo, tun0 and the file-less folder are left out, "en" numbers run across both
// groups, and fw0 keeps its name.
TEST_F(NetworkInterfacesTest, ListsHardwareInterfacesInMacOrderWithMacNames) {
    const std::vector<standin::SysfsNetworkInterface> interfaces =
        standin::sysfsNetworkInterfaces(m_root.string());
    struct Expected {
        const char *bsd, *linuxName, *address, *type;
    };
    const Expected expected[] = {
        {"en0", "enp0s3", "00:1e:c2:a4:5b:11", "Ethernet"},
        {"en1", "wlp2s0", "a4:5e:60:e8:7f:1b", "IEEE80211"},
        {"fw0", "fw0", "00:11:22:33:44:55:66:77", "FireWire"},
        {"en2", "docker0", "02:42:ac:11:00:01", "Ethernet"},
        {"en3", "veth9", "", "Ethernet"},
    };
    // ASSERT so the loop never indexes past the expected table.
    ASSERT_EQ(interfaces.size(), std::size(expected));
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        EXPECT_EQ(interfaces[i].mac.bsdName, expected[i].bsd) << i;
        EXPECT_EQ(interfaces[i].linuxName, expected[i].linuxName) << i;
        EXPECT_EQ(interfaces[i].mac.hardwareAddress, expected[i].address) << i;
        EXPECT_EQ(interfaces[i].mac.type, expected[i].type) << i;
        EXPECT_EQ(interfaces[i].mac.configuration, "") << i;
    }
}

// Both a missing folder and an empty path give an empty list.
TEST_F(NetworkInterfacesTest, MissingFolderGivesAnEmptyList) {
    EXPECT_TRUE(standin::sysfsNetworkInterfaces((m_root / "nowhere").string()).empty());
    EXPECT_TRUE(standin::sysfsNetworkInterfaces("").empty());
}

TEST(MacHardwareAddressTest, WritesLowerCaseTwoDigitBytes) {
    // Upper case is lowered and single digits padded; empty pieces, no colons, non-hex digits, a
    // high byte and a three-digit piece each give "".
    const std::pair<std::string, std::string> cases[] = {
        {"00:1E:C2:A4:5B:11", "00:1e:c2:a4:5b:11"},
        {"0:1e:c2:a4:5b:1", "00:1e:c2:a4:5b:01"},
        {"", ""},
        {":", ""},
        {"00:1e:", ""},
        {"001ec2a45b11", ""},
        {"0g:00", ""},
        {"\xFF:00", ""},
        {"100:00", ""},
    };
    for (const auto& [sysfs, mac] : cases) EXPECT_EQ(standin::macHardwareAddress(sysfs), mac);
}

TEST(MacPosixTest, GetifaddrsUsesMacNamesAndCopiesAddresses) {
    struct ifaddrs* list = nullptr;
    ASSERT_EQ(macos::getifaddrs(&list), 0);
    std::vector<std::string> macNames{"lo0"};
    for (const macos::NetworkInterface& interface : macos::copyAllNetworkInterfaces())
        macNames.push_back(interface.bsdName);

    bool sawLoopbackIPv4 = false;
    for (struct ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        const std::string name = item->ifa_name;
        // The loopback's sysfs name "lo" must never appear; it is reported as "lo0".
        EXPECT_NE(name, "lo");
        if (name == "lo0" && item->ifa_addr && item->ifa_addr->sa_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
            sawLoopbackIPv4 = address->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
        }
    }
    EXPECT_TRUE(sawLoopbackIPv4);
    macos::freeifaddrs(list);
    // freeifaddrs must accept null, and getifaddrs with no place for the list gives -1.
    macos::freeifaddrs(nullptr);
    EXPECT_EQ(macos::getifaddrs(nullptr), -1);
}

}  // namespace
