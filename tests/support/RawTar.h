#pragma once
// Tar archives written block by block, with any bytes in any field: the hostile packages that
// no tar program would make (NUL inside a pax path, a link to itself, a file and then a folder
// of the same name). Header-only, so the fuzz targets build with it too.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::testing {

class RawTar {
public:
    static constexpr size_t kBlock = 512;

    // One member: a ustar header of `type` ('0' file, '5' folder, '2' symbolic link, '1' hard
    // link, ...) whose name and link fields hold these bytes (cut to 100), then `data`.
    RawTar& member(char type, const std::string& name, const std::string& data = "",
                   const std::string& link = "", unsigned mode = 0644) {
        append(header(type, name, data.size(), link, mode));
        appendData(data);
        return *this;
    }
    RawTar& file(const std::string& name, const std::string& data) {
        return member('0', name, data);
    }
    RawTar& folder(const std::string& name) { return member('5', name, "", "", 0755); }
    RawTar& symlink(const std::string& name, const std::string& target) {
        return member('2', name, "", target, 0777);
    }
    RawTar& hardlink(const std::string& name, const std::string& target) {
        return member('1', name, "", target);
    }

    // A pax extended header ('x' for the next member, 'g' for the archive) of these records,
    // written as "LEN key=value\n" with the values' bytes as they are.
    RawTar& pax(const std::vector<std::pair<std::string, std::string>>& records, char type = 'x') {
        std::string data;
        for (const auto& [key, value] : records) data += paxRecord(key, value);
        return member(type, "././@PaxHeader", data);
    }
    // A GNU long name ('L') or long link ('K') for the next member, NUL-terminated as GNU tar
    // writes it.
    RawTar& gnuLong(char type, const std::string& text) {
        return member(type, "././@LongLink", text + std::string(1, '\0'));
    }
    // Bytes as they are, for damaged archives.
    RawTar& raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }

    // The archive with its two end-of-archive blocks.
    std::string bytes() const { return m_bytes + std::string(2 * kBlock, '\0'); }
    // Without them, as an archive cut short.
    const std::string& withoutEnd() const { return m_bytes; }

    static std::string paxRecord(const std::string& key, const std::string& value) {
        const std::string body = " " + key + "=" + value + "\n";
        size_t length = body.size() + 1;
        while (std::to_string(length).size() + body.size() != length) ++length;
        return std::to_string(length) + body;
    }

private:
    // Zero-padded octal digits filling all but the field's last byte, which stays NUL.
    static void octal(char* field, size_t width, unsigned long long value) {
        for (size_t i = width - 1; i > 0; --i) {
            field[i - 1] = char('0' + (value & 7));
            value >>= 3;
        }
    }

    static std::string header(char type, const std::string& name, size_t size,
                              const std::string& link, unsigned mode) {
        char block[kBlock] = {};
        std::memcpy(block, name.data(), std::min<size_t>(name.size(), 100));
        octal(block + 100, 8, mode);
        octal(block + 108, 8, 0);
        octal(block + 116, 8, 0);
        octal(block + 124, 12, size);
        octal(block + 136, 12, 0);
        block[156] = type;
        std::memcpy(block + 157, link.data(), std::min<size_t>(link.size(), 100));
        std::memcpy(block + 257, "ustar", 6);
        std::memcpy(block + 263, "00", 2);
        std::memset(block + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : block) sum += c;
        octal(block + 148, 7, sum);
        return std::string(block, kBlock);
    }

    void append(const std::string& block) { m_bytes += block; }
    void appendData(const std::string& data) {
        m_bytes += data;
        m_bytes += std::string((kBlock - data.size() % kBlock) % kBlock, '\0');
    }

    std::string m_bytes;
};

}  // namespace quillmar::testing
