#pragma once
// What the hdiutil stand-in checks of an image before attaching it: a squashfs 4 file system
// whose metadata can all be read.
#include <cstdint>
#include <string>

namespace hdiutil {

struct ImageCheck {
    bool recognized = false;  // a squashfs 4 superblock that fits the file
    bool intact = false;      // every directory and inode readable
    uint32_t crc32 = 0;       // of the bytes the file system uses
};

// Reads the superblock only.
bool isSquashfsImage(const std::string& image);

// Reads the superblock, checksums the used bytes and walks the whole file system.
ImageCheck verifySquashfsImage(const std::string& image);

}  // namespace hdiutil
