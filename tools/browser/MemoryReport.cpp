#include "tools/browser/MemoryReport.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace quillmar::browser {

namespace {

long long residentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long long pages = 0;
    long long resident = -1;
    if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

int openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - 1;  // the one just opened to list them
}

}  // namespace

QString memoryReport() {
    // Blocks in use, small and mapped: what the process holds on the heap, not what malloc
    // keeps around for later.
    const struct mallinfo2 heap = mallinfo2();
    const long long inUse = static_cast<long long>(heap.uordblks + heap.hblkhd);
    return QString("heap=%1 rss=%2 fds=%3").arg(inUse).arg(residentBytes()).arg(openDescriptors());
}

}  // namespace quillmar::browser
