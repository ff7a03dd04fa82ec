/*
 * Builds the Mac-style interface list from a folder laid out like /sys/class/net. Each link's type
 * file picks Ethernet, IEEE80211 or FireWire and drops everything else. Candidates are sorted
 * device-backed first, then by ifindex and name, and BSD names en0, en1… and fw0… are handed out
 * in that order. macHardwareAddress rewrites each address file's text, and
 * copyAllNetworkInterfaces keeps only the Mac records.
 */
#include "platform/services/NetworkInterfaces.h"

#include "testbed/macos/SysfsNetworkInterfaces.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace standin {

namespace {

namespace fs = std::filesystem;

constexpr long kLinkTypeEthernet = 1;   // ARPHRD_ETHER
constexpr long kLinkTypeFireWire = 24;  // ARPHRD_IEEE1394

// A missing or unreadable file yields an empty string.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// fallback covers a missing file and text that does not begin with a number; "12abc" still gives
// 12.
long numberIn(const fs::path& file, long fallback) {
    std::string text = firstLine(file);
    if (text.empty()) return fallback;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : value;
}

// hasDevice and index exist only to order the list before names are given.
struct Candidate {
    SysfsNetworkInterface interface;
    bool hasDevice;
    long index;
};

}  // namespace

std::string macHardwareAddress(const std::string& sysfsAddress) {
    std::string out;
    std::string::size_type start = 0;
    // The <= lets the field after the last colon be read; an empty input or a trailing colon
    // yields an empty field, which rejects the whole text.
    while (start <= sysfsAddress.size()) {
        std::string::size_type end = sysfsAddress.find(':', start);
        if (end == std::string::npos) end = sysfsAddress.size();
        const std::string byte = sysfsAddress.substr(start, end - start);
        if (byte.empty() || byte.size() > 2 ||
            !std::all_of(byte.begin(), byte.end(),
                         [](unsigned char c) { return std::isxdigit(c) != 0; }))
            return "";
        char formatted[4];
        // Each one- or two-digit field is padded to two lowercase hex digits, so "0:A:ff" becomes
        // "00:0a:ff".
        std::snprintf(formatted, sizeof formatted, "%02lx",
                      std::strtoul(byte.c_str(), nullptr, 16));
        if (!out.empty()) out += ':';
        out += formatted;
        start = end + 1;
    }
    return out;
}

std::vector<SysfsNetworkInterface> sysfsNetworkInterfaces(const std::string& sysClassNet) {
    std::vector<Candidate> candidates;
    std::error_code error;
    // An unreadable folder sets error and leaves the loop with nothing to visit, so the result is
    // an empty list.
    for (const fs::directory_entry& entry : fs::directory_iterator(sysClassNet, error)) {
        const fs::path dir = entry.path();
        // A missing type file gives -1, which matches neither link type, so that entry is skipped.
        const long linkType = numberIn(dir / "type", -1);
        Candidate candidate{};
        candidate.interface.linuxName = dir.filename().string();
        if (linkType == kLinkTypeEthernet) {
            const bool wireless =
                fs::exists(dir / "wireless", error) || fs::exists(dir / "phy80211", error);
            candidate.interface.mac.type = wireless ? "IEEE80211" : "Ethernet";
        } else if (linkType == kLinkTypeFireWire) {
            candidate.interface.mac.type = "FireWire";
        } else {
            continue;  // loopback, tunnels and the like are not in a Mac's list
        }
        candidate.interface.mac.hardwareAddress = macHardwareAddress(firstLine(dir / "address"));
        candidate.hasDevice = fs::exists(dir / "device", error);
        candidate.index = numberIn(dir / "ifindex", 0);
        candidates.push_back(std::move(candidate));
    }

    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Device-backed interfaces sort before virtual ones; ties fall to ifindex and then to
        // name, giving a strict order.
        if (a.hasDevice != b.hasDevice) return a.hasDevice;
        if (a.index != b.index) return a.index < b.index;
        return a.interface.linuxName < b.interface.linuxName;
    });

    std::vector<SysfsNetworkInterface> interfaces;
    int ethernetCount = 0;
    int fireWireCount = 0;
    for (Candidate& candidate : candidates) {
        macos::NetworkInterface& interface = candidate.interface.mac;
        // Wired and wireless links share the en counter, so a wired link and a Wi-Fi link become
        // en0 and en1 in sort order.
        interface.bsdName = interface.type == "FireWire" ? "fw" + std::to_string(fireWireCount++)
                                                         : "en" + std::to_string(ethernetCount++);
        interfaces.push_back(std::move(candidate.interface));
    }
    return interfaces;
}

}  // namespace standin

namespace macos {

std::vector<NetworkInterface> copyAllNetworkInterfaces() {
    std::vector<NetworkInterface> interfaces;
    for (standin::SysfsNetworkInterface& interface :
         standin::sysfsNetworkInterfaces("/sys/class/net"))
        interfaces.push_back(std::move(interface.mac));
    return interfaces;
}

}  // namespace macos
