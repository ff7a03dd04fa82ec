#pragma once
// The mounts this process sees (/proc/self/mountinfo).
#include <optional>
#include <string>
#include <vector>

namespace hdiutil {

struct MountEntry {
    std::string source;      // "/dev/loop3", "squashfuse", ...
    std::string type;        // "squashfs", "fuse.squashfuse", ...
    std::string mountPoint;  // where it is mounted now
};

// The topmost mount at exactly this (resolved) path, if any.
std::optional<MountEntry> mountAt(const std::string& path);

// Every mount of this source (a device such as "/dev/loop3"), wherever it is now.
std::vector<MountEntry> mountsOf(const std::string& source);

}  // namespace hdiutil
