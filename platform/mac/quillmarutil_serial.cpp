/*
 * Turns a hardware address into the report's serial: six hexadecimal numbers are read in order,
 * each reduced modulo 100, and printed as three dash-joined pairs. getSerial looks the address up
 * once per process and traces both the address and the result.
 */
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "common/Trace.h"
#include "platform/mac/quillmarutil.h"

namespace quillmarutil {

namespace {

// Reads one number the way sscanf's "%X" does (white space, optional sign, optional "0x"),
// saturating instead of overflowing. False when no digit is there.
bool readHexNumber(const std::string& text, std::string::size_type& pos, uint64_t& value) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // The "0x" is skipped only when a hex digit follows, so "0x" alone reads as 0 and leaves the
    // "x" unread.
    const bool hexPrefix = pos + 2 < text.size() && text[pos] == '0' &&
                           (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
                           std::isxdigit(static_cast<unsigned char>(text[pos + 2]));
    if (hexPrefix) pos += 2;
    const std::string::size_type first = pos;
    value = 0;
    for (; pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        const unsigned digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        // Once value exceeds 0x0FFFFFFF, another digit would pass 32 bits, so it sticks at
        // UINT32_MAX: "1FFFFFFFF" reads as 4294967295.
        value = value > (UINT32_MAX >> 4) ? UINT32_MAX : (value << 4) | digit;
    }
    if (pos == first) return false;
    // A minus sign wraps within 32 bits, so "-1" becomes 4294967295.
    if (negative) value = static_cast<uint32_t>(0u - static_cast<uint32_t>(value));
    return true;
}

}  // namespace

std::string serialFromMACAddress(const std::string& macAddress) {
    unsigned numbers[6] = {0, 0, 0, 0, 0, 0};
    std::string::size_type pos = 0;
    for (int i = 0; i < 6; ++i) {
        // macOS writes hardware addresses with ":", older code expected "-": take either.
        if (i > 0) {
            // Parsing stops at the first missing separator or unreadable number, and the numbers
            // not reached stay 0.
            if (pos >= macAddress.size() || (macAddress[pos] != '-' && macAddress[pos] != ':'))
                break;
            ++pos;
        }
        uint64_t value = 0;
        if (!readHexNumber(macAddress, pos, value)) break;
        // Example: "00:1a:2b:3c:4d:fe" gives 0, 26, 43, 60, 77 and 254 % 100 = 54, printed as
        // "0026-4360-7754".
        numbers[i] = static_cast<unsigned>(value % 100);
    }
    // Each number is below 100, so the text is 14 characters plus the terminator, which fits in
    // 16.
    char serial[16];
    std::snprintf(serial, sizeof serial, "%02u%02u-%02u%02u-%02u%02u", numbers[0], numbers[1],
                  numbers[2], numbers[3], numbers[4], numbers[5]);
    return serial;
}

std::string getSerial() {
    // Fetched on the first call only; later calls reuse it even if the interfaces have changed
    // since.
    static const std::string macAddress = getMACAddress();
    trace("MAC Address:%s\n", macAddress.c_str());
    const std::string serial = serialFromMACAddress(macAddress);
    trace("buffer:%s\n", serial.c_str());
    return serial;
}

}  // namespace quillmarutil
