/*
 * Lists a tar archive's members by reading its 512-byte headers with pread at explicit offsets.
 * Each header's checksum and size are checked against the file's length. GNU long-name ('L'),
 * long-link ('K') and pax ('x') records are kept as pending state, which the next ordinary header
 * takes over and then clears; global pax ('g') records are skipped. Each member records its data
 * offset, so its bytes can be read later from the same descriptor.
 */
#include "platform/compat/installer/TarMembers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace installer {

namespace {

constexpr size_t kBlock = 512;
// Long names and pax records longer than this belong to no sane package.
constexpr uint64_t kMaxRecord = 1u << 20;

const char kDamaged[] = "the package is damaged or is not a package";

// A zero-byte pread means the file ended before size bytes arrived, and that counts as failure
// just like an error.
bool readAt(int fd, uint64_t offset, char* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, buf + done, size - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

// strnlen bounds the copy, so a field filled to its full length without a NUL is kept whole.
std::string field(const char* header, size_t offset, size_t length) {
    const char* start = header + offset;
    return std::string(start, strnlen(start, length));
}

// Octal digits (space or NUL padded), or GNU's base-256 form with the top bit set.
bool number(const char* header, size_t offset, size_t length, uint64_t* value) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(header + offset);
    *value = 0;
    // In base-256 form the first byte must be exactly 0x80 and the rest are big-endian bytes; the
    // >>55 test before each 8-bit shift rejects values too big for 64 bits.
    if (p[0] & 0x80) {
        if (p[0] != 0x80) return false;  // negative or too large
        for (size_t i = 1; i < length; ++i) {
            if (*value >> 55) return false;
            *value = (*value << 8) | p[i];
        }
        return true;
    }
    size_t i = 0;
    while (i < length && p[i] == ' ') ++i;
    bool any = false;
    for (; i < length && p[i] >= '0' && p[i] <= '7'; ++i) {
        if (*value >> 60) return false;
        *value = *value * 8 + (p[i] - '0');
        any = true;
    }
    for (; i < length; ++i) {
        if (p[i] != ' ' && p[i] != '\0') return false;
    }
    return any;
}

bool checksumMatches(const char* header) {
    uint64_t stored = 0;
    if (!number(header, 148, 8, &stored)) return false;
    uint64_t unsignedSum = 0;
    int64_t signedSum = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        // The checksum field itself counts as eight spaces, and a sum taken over signed bytes is
        // accepted as well as the unsigned one.
        const bool inField = i >= 148 && i < 156;
        unsignedSum += inField ? ' ' : static_cast<unsigned char>(header[i]);
        signedSum += inField ? ' ' : static_cast<signed char>(header[i]);
    }
    return stored == unsignedSum || int64_t(stored) == signedSum;
}

bool allZero(const char* block) {
    for (size_t i = 0; i < kBlock; ++i) {
        if (block[i] != 0) return false;
    }
    return true;
}

uint64_t roundedUp(uint64_t size) {
    // 1 gives 512, 512 stays 512 and 0 stays 0.
    return (size + kBlock - 1) / kBlock * kBlock;
}

// "LEN key=value\n" records; only the keys that change what a member is are kept.
bool readPaxRecords(const std::string& data, std::string* path, std::string* linkPath,
                    uint64_t* size, bool* hasSize) {
    // LEN counts the whole record, its digits, space and newline included: "16 path=a/b.txt\n" is
    // 16 bytes.
    size_t at = 0;
    while (at < data.size()) {
        size_t space = data.find(' ', at);
        if (space == std::string::npos) return false;
        uint64_t length = 0;
        for (size_t i = at; i < space; ++i) {
            // Testing against kMaxRecord before each digit keeps the length from overflowing, and
            // a non-digit before the space is rejected.
            if (data[i] < '0' || data[i] > '9' || length > kMaxRecord) return false;
            length = length * 10 + uint64_t(data[i] - '0');
        }
        // The length must reach past the digits, stay inside data and end on the newline.
        if (length <= space - at || at + length > data.size() || data[at + length - 1] != '\n') {
            return false;
        }
        const std::string record = data.substr(space + 1, at + length - 1 - (space + 1));
        const size_t equals = record.find('=');
        if (equals == std::string::npos) return false;
        const std::string key = record.substr(0, equals);
        const std::string value = record.substr(equals + 1);
        if (key == "path") {
            *path = value;
        } else if (key == "linkpath") {
            *linkPath = value;
        } else if (key == "size") {
            const char* text = value.c_str();
            char* end = nullptr;
            errno = 0;
            unsigned long long parsed = strtoull(text, &end, 10);
            // An empty value, trailing characters or a number strtoull cannot hold all reject the
            // records.
            if (value.empty() || *end != '\0' || errno != 0) return false;
            *size = parsed;
            *hasSize = true;
        }
        at += length;
    }
    return true;
}

TarMember::Kind kindOf(char type) {
    // '0' and NUL are regular files and '7' is treated as one; '5' is a folder, '2' a symbolic
    // link and '1' a hard link; every other type is Other.
    switch (type) {
        case '0':
        case '\0':
        case '7':
            return TarMember::File;
        case '5':
            return TarMember::Folder;
        case '2':
            return TarMember::SymbolicLink;
        case '1':
            return TarMember::HardLink;
        default:
            return TarMember::Other;
    }
}

}  // namespace

bool readTarMembers(int fd, std::vector<TarMember>* members, std::string* error) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = kDamaged;
        return false;
    }
    const uint64_t archiveSize = uint64_t(st.st_size);
    char header[kBlock];
    uint64_t offset = 0;
    std::string longName, longLink, paxPath, paxLink;
    uint64_t paxSize = 0;
    bool hasPaxSize = false;
    for (;;) {
        if (!readAt(fd, offset, header, kBlock)) {
            // An archive may end after its data without the end-of-archive blocks, as long as
            // no member announced more.
            if (offset > 0 && longName.empty() && longLink.empty() && paxPath.empty()) return true;
            *error = kDamaged;
            return false;
        }
        // A single all-zero block ends the list.
        if (allZero(header)) return true;
        if (!checksumMatches(header)) {
            *error = kDamaged;
            return false;
        }
        uint64_t size = 0;
        if (!number(header, 124, 12, &size)) {
            *error = kDamaged;
            return false;
        }
        const char type = header[156];
        const uint64_t dataOffset = offset + kBlock;
        // archiveSize - min(archiveSize, dataOffset) is what remains after the header and cannot
        // underflow: for a 2048-byte archive with a header at 1536, nothing remains, so any size
        // above 0 is refused.
        if (size > archiveSize - std::min(archiveSize, dataOffset)) {
            *error = kDamaged;  // announces more than the archive holds
            return false;
        }
        // Extension records carry data for the next member; their size is capped at kMaxRecord
        // before anything is allocated.
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            if (size > kMaxRecord) {
                *error = kDamaged;
                return false;
            }
            std::string data(size_t(size), '\0');
            if (!readAt(fd, dataOffset, data.data(), data.size())) {
                *error = kDamaged;
                return false;
            }
            if (type == 'L') {
                longName = data.substr(0, strnlen(data.c_str(), data.size()));
            } else if (type == 'K') {
                longLink = data.substr(0, strnlen(data.c_str(), data.size()));
            } else if (type == 'x' &&
                       !readPaxRecords(data, &paxPath, &paxLink, &paxSize, &hasPaxSize)) {
                *error = kDamaged;
                return false;
            }
            // Global pax records ('g') describe the archive, never a member's name or size.
            offset = dataOffset + roundedUp(size);
            continue;
        }

        TarMember member;
        member.kind = kindOf(type);
        std::string name = field(header, 0, 100);
        // Only POSIX ustar has a name prefix; GNU archives keep times in that place.
        if (std::memcmp(header + 257, "ustar\0", 6) == 0) {
            // The 155-byte prefix at offset 345 is joined to the 100-byte name with '/'.
            const std::string prefix = field(header, 345, 155);
            if (!prefix.empty()) name = prefix + "/" + name;
        }
        // A pax path wins over a GNU long name, which wins over the header's own name; link
        // targets follow the same order.
        member.name = !paxPath.empty() ? paxPath : !longName.empty() ? longName : name;
        member.linkTarget = !paxLink.empty()    ? paxLink
                            : !longLink.empty() ? longLink
                                                : field(header, 157, 100);
        uint64_t mode = 0;
        number(header, 100, 8, &mode);
        // Only the permission, setuid, setgid and sticky bits are kept.
        member.mode = mode_t(mode & 07777);
        if (hasPaxSize) {
            // A pax size replaces the header's size and is checked against what remains in the
            // same way.
            if (paxSize > archiveSize - std::min(archiveSize, dataOffset)) {
                *error = kDamaged;
                return false;
            }
            size = paxSize;
        }
        // Links and folders carry no data, whatever their size field says.
        member.size = member.kind == TarMember::File || member.kind == TarMember::Other ? size : 0;
        member.dataOffset = dataOffset;
        members->push_back(member);
        // Pending extension state applies to one member only.
        longName.clear();
        longLink.clear();
        paxPath.clear();
        paxLink.clear();
        hasPaxSize = false;
        // Links and folders advance past their header alone, because their size is 0.
        offset = dataOffset + roundedUp(member.size);
    }
}

}  // namespace installer
