/*
 * Parses /proc/self/mountinfo afresh on each query into entries of source, type and mount point.
 * It answers the two lookups the image code uses: the topmost mount at a path and every mount of a
 * source.
 */
#include "testbed/macos/hdiutil/MountTable.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace hdiutil {

namespace {

// mountinfo writes space, tab, newline and backslash as three octal digits after a backslash.
std::string unescapeOctal(const std::string& field) {
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // For "\040" the digits give 0*64+4*8+0 = 32, a space; a backslash without three octal
        // digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<MountEntry> allMounts() {
    std::ifstream in("/proc/self/mountinfo");
    std::vector<MountEntry> mounts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-") before.push_back(field);
        MountEntry entry;
        // Fields before the "-" separator are gathered, and before[4] is the mount point; after
        // the separator come the type and the source. A line with fewer than five leading fields
        // or nothing after the separator is skipped.
        if (before.size() < 5 || !(fields >> entry.type >> entry.source)) continue;
        entry.mountPoint = unescapeOctal(before[4]);
        entry.source = unescapeOctal(entry.source);
        mounts.push_back(entry);
    }
    return mounts;
}

}  // namespace

std::optional<MountEntry> mountAt(const std::string& path) {
    std::optional<MountEntry> found;
    for (const MountEntry& entry : allMounts()) {
        if (entry.mountPoint == path) found = entry;  // later lines are mounted on top
    }
    return found;
}

// The comparison uses the source exactly as mountinfo shows it, after unescaping.
std::vector<MountEntry> mountsOf(const std::string& source) {
    std::vector<MountEntry> found;
    for (const MountEntry& entry : allMounts()) {
        if (entry.source == source) found.push_back(entry);
    }
    return found;
}

}  // namespace hdiutil
