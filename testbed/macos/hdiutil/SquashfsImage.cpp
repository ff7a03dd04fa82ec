/*
 * Recognizes squashfs 4 images by their superblock and checks them. isSquashfsImage reads only the
 * superblock. verifySquashfsImage also computes a CRC-32 over the bytes the file system reports as
 * used and has unsquashfs list the whole tree. A non-regular file, a file shorter than the
 * superblock, another magic or major version, or a used size outside the file's length is not
 * recognized.
 */
#include "testbed/macos/hdiutil/SquashfsImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/posix/ChildProcess.h"
#include "platform/posix/UniqueFd.h"

namespace hdiutil {

namespace {

constexpr uint32_t kSquashfsMagic = 0x73717368;  // "hsqs" read as little-endian
constexpr size_t kSuperblockBytes = 96;
constexpr size_t kBytesUsedOffset = 40;
constexpr size_t kMajorOffset = 28;

uint32_t littleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t littleEndian64(const unsigned char* p) {
    // The low word comes first, matching the little-endian superblock.
    return uint64_t(littleEndian32(p)) | uint64_t(littleEndian32(p + 4)) << 32;
}

// The number of bytes the file system uses, or 0 when the file is no squashfs 4 image.
uint64_t usedBytes(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    unsigned char block[kSuperblockBytes];
    if (pread(fd, block, sizeof block, 0) != ssize_t(sizeof block)) return 0;
    if (littleEndian32(block) != kSquashfsMagic) return 0;
    if ((block[kMajorOffset] | block[kMajorOffset + 1] << 8) != 4) return 0;
    uint64_t used = littleEndian64(block + kBytesUsedOffset);
    // used must cover at least the superblock and lie within the file, so a truncated image gives
    // 0, the same answer as a file that is not squashfs.
    return used >= kSuperblockBytes && used <= uint64_t(st.st_size) ? used : 0;
}

const std::array<uint32_t, 256>& crcTable() {
    // Built once, on the first call, even when callers race to it.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

bool crc32Of(int fd, uint64_t length, uint32_t* crc) {
    // Starting from all ones and inverting at the end gives the usual CRC-32, the value zlib's
    // crc32 computes over the same bytes.
    uint32_t c = 0xFFFFFFFFu;
    unsigned char buf[65536];
    uint64_t offset = 0;
    while (offset < length) {
        size_t want = size_t(std::min<uint64_t>(sizeof buf, length - offset));
        ssize_t got = pread(fd, buf, want, off_t(offset));
        // A read error or an early end of file before length bytes fails the whole check rather
        // than giving a partial checksum.
        if (got <= 0) return false;
        for (ssize_t i = 0; i < got; ++i) c = crcTable()[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
        offset += uint64_t(got);
    }
    *crc = c ^ 0xFFFFFFFFu;
    return true;
}

// unsquashfs reads every directory and inode when it lists the file system.
bool metadataReadable(const std::string& image) {
    std::string unsquashfs = posix::systemProgramPath("unsquashfs");
    // A missing unsquashfs counts as unreadable metadata, so the image is reported not intact.
    if (unsquashfs.empty()) return false;
    posix::UniqueFd devNull(open("/dev/null", O_WRONLY | O_CLOEXEC));
    posix::ChildRequest request;
    request.argv = {unsquashfs, "-n", "-l", image};
    request.stdoutFd = devNull.get();
    request.stderrFd = devNull.get();
    return posix::runChild(request) == 0;
}

}  // namespace

bool isSquashfsImage(const std::string& image) {
    posix::UniqueFd fd(open(image.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0 && usedBytes(fd.get()) > 0;
}

ImageCheck verifySquashfsImage(const std::string& image) {
    ImageCheck check;
    posix::UniqueFd fd(open(image.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return check;
    uint64_t used = usedBytes(fd.get());
    if (used == 0) return check;
    check.recognized = true;
    // recognized is set before the checks, so a damaged image reads as recognized but not intact.
    check.intact = crc32Of(fd.get(), used, &check.crc32) && metadataReadable(image);
    return check;
}

}  // namespace hdiutil
