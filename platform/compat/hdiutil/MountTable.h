#pragma once
// The mounts this process sees (/proc/self/mountinfo).
#include <optional>
#include <string>

namespace hdiutil {

struct MountEntry {
    std::string source;  // "/dev/loop3", "squashfuse", ...
    std::string type;    // "squashfs", "fuse.squashfuse", ...
};

// The topmost mount at exactly this (resolved) path, if any.
std::optional<MountEntry> mountAt(const std::string& path);

}  // namespace hdiutil
