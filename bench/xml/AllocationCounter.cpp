/*
 * Replaces malloc and its kin with wrappers that call glibc's internal __libc_ functions and keep
 * a running total of usable bytes held, along with its peak. resetPeak marks a baseline, and
 * peakSinceReset reports how far the peak rose above it. The totals are plain globals without
 * locking.
 */
#include "AllocationCounter.h"

#include <malloc.h>

#include <cerrno>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {
size_t g_held = 0;
size_t g_peak = 0;
size_t g_base = 0;

void* counted(void* pointer) {
    if (pointer) {
        // Counts malloc_usable_size rather than the requested size, so the allocator's rounding is
        // included.
        g_held += malloc_usable_size(pointer);
        if (g_held > g_peak) g_peak = g_held;
    }
    return pointer;
}

void uncount(void* pointer) {
    if (pointer) g_held -= malloc_usable_size(pointer);
}
}  // namespace

namespace xml_bench {
void resetPeak() {
    g_peak = g_held;
    g_base = g_held;
}
size_t peakSinceReset() {
    return g_peak - g_base;
}
}  // namespace xml_bench

extern "C" {
void* malloc(size_t size) {
    return counted(__libc_malloc(size));
}
void* calloc(size_t count, size_t size) {
    return counted(__libc_calloc(count, size));
}
void* realloc(void* pointer, size_t size) {
    // Uncounted before the call, because a successful realloc may move or release the old block.
    uncount(pointer);
    void* result = __libc_realloc(pointer, size);
    // A failed realloc leaves the old block in place.
    counted(result ? result : (size ? pointer : nullptr));
    return result;
}
void free(void* pointer) {
    uncount(pointer);
    __libc_free(pointer);
}
void* memalign(size_t alignment, size_t size) {
    return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size) {
    // Routed through memalign so the block is counted exactly once.
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* pointer = memalign(alignment, size);
    // On failure *out is left untouched and ENOMEM is returned, as posix_memalign reports errors
    // by return value.
    if (!pointer) return ENOMEM;
    *out = pointer;
    return 0;
}
}
