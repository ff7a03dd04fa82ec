/*
 * Gathers memoryReport's figures from malloc and from /proc/self: the heap in use from mallinfo2,
 * the resident size from statm, and the open descriptors, with the sockets among them counted by
 * their link targets. Each reader returns -1 for what it cannot read, so one failed figure still
 * leaves the others in the line.
 */
#include "testbed/browser/MemoryReport.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillmar::browser {

namespace {

long long residentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long long pages = 0;
    long long resident = -1;
    // statm gives sizes in pages, the total first and the resident second. For example, 2500
    // resident pages of 4096 bytes give 10240000 bytes.
    if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

struct Descriptors {
    int open = -1;
    int sockets = -1;
};

Descriptors openDescriptors() {
    Descriptors found;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return found;
    found.open = 0;
    found.sockets = 0;
    char target[64];
    while (const dirent* entry = readdir(dir)) {
        // Skips "." and "..", and also the descriptor opendir itself holds, which would otherwise
        // count as one more open file.
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir)) continue;
        ++found.open;
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // Reserves one byte and uses the returned length, since readlink writes no terminating
        // zero. Socket descriptors link to names of the form "socket:[12345]".
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)).rfind("socket:", 0) == 0)
            ++found.sockets;
    }
    closedir(dir);
    return found;
}

}  // namespace

QString memoryReport() {
    // Blocks in use, small and mapped: what the process holds on the heap, not what malloc
    // keeps around for later.
    const struct mallinfo2 heap = mallinfo2();
    const long long inUse = static_cast<long long>(heap.uordblks + heap.hblkhd);
    const Descriptors descriptors = openDescriptors();
    return QString("heap=%1 rss=%2 fds=%3 sockets=%4")
        .arg(inUse)
        .arg(residentBytes())
        .arg(descriptors.open)
        .arg(descriptors.sockets);
}

}  // namespace quillmar::browser
