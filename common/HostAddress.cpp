#include "common/HostAddress.h"

#include <arpa/inet.h>

#include <cstdint>
#include <vector>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool hasHexPrefix(const std::string& part) {
    return part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X');
}

// A browser reads a host as IPv4 when its last label (a final "." aside) is decimal digits or
// "0x" and hexadecimal digits.
bool endsInANumber(const std::vector<std::string>& parts) {
    const std::string& last = parts.back();
    if (last.empty()) return false;
    bool digits = true;
    for (char c : last) digits = digits && isDigit(c);
    if (digits) return true;
    if (!hasHexPrefix(last)) return false;
    for (size_t i = 2; i < last.size(); ++i) {
        if (!isHexDigit(last[i])) return false;
    }
    return true;
}

// One part: "0x" hexadecimal, a leading "0" octal, else decimal. False when it is none of
// them or passes 2^32 (no part of an address can).
bool ipv4Number(const std::string& part, uint64_t* value) {
    if (part.empty()) return false;
    unsigned base = 10;
    size_t start = 0;
    if (hasHexPrefix(part)) {
        base = 16;
        start = 2;
    } else if (part.size() > 1 && part[0] == '0') {
        base = 8;
        start = 1;
    }
    *value = 0;
    for (size_t i = start; i < part.size(); ++i) {
        const char c = part[i];
        unsigned digit = 0;
        if (isDigit(c)) {
            digit = unsigned(c - '0');
        } else if (base == 16 && isHexDigit(c)) {
            digit = unsigned((c | 0x20) - 'a' + 10);
        } else {
            return false;
        }
        if (digit >= base) return false;
        *value = *value * base + digit;
        if (*value > 0xFFFFFFFFu) return false;
    }
    return true;
}

std::vector<std::string> splitAtDots(const std::string& host) {
    std::vector<std::string> parts(1);
    for (char c : host) {
        if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

}  // namespace

HostAddress HostAddress::read(const std::string& host) {
    HostAddress result;
    // The C library would read only up to a NUL.
    if (host.empty() || host.find('\0') != std::string::npos) return result;
    if (host.front() == '[' || host.find(':') != std::string::npos) {
        std::string inner = host;
        if (host.front() == '[') {
            if (host.size() < 2 || host.back() != ']') return result;
            inner = host.substr(1, host.size() - 2);
        }
        if (inet_pton(AF_INET6, inner.c_str(), result.m_bytes.data()) != 1) return result;
        result.m_ipv6 = true;
        result.m_kind = Address;
        return result;
    }
    std::vector<std::string> parts = splitAtDots(host);
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (!endsInANumber(parts)) {
        result.m_kind = Name;
        return result;
    }
    if (parts.size() > 4) return result;
    uint64_t address = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        uint64_t value = 0;
        if (!ipv4Number(parts[i], &value)) return result;
        const bool last = i + 1 == parts.size();
        // Every part but the last is one byte; the last fills the bytes that are left.
        const unsigned bytesLeft = unsigned(4 - i);
        if (!last && value > 255) return result;
        if (last && value >> (8 * bytesLeft) != 0) return result;
        address = last ? (address << (8 * bytesLeft)) | value : (address << 8) | value;
    }
    for (int i = 0; i < 4; ++i) result.m_bytes[size_t(i)] = (address >> (24 - 8 * i)) & 0xFF;
    result.m_kind = Address;
    return result;
}

bool HostAddress::sameAddress(const HostAddress& other) const {
    return m_kind == Address && other.m_kind == Address && m_ipv6 == other.m_ipv6 &&
           m_bytes == other.m_bytes;
}
