#include <cstdint>
#include <cstdlib>
#include <new>

#include "xmlparser/XMLNodeData.h"

namespace quillmar_xml_detail {

namespace {
constexpr size_t kAlign = alignof(void*);
constexpr size_t kLargestBlock = 1 << 20;
// A block header padded so that the data after it stays pointer-aligned.
constexpr size_t kHeader = (sizeof(void*) + kAlign - 1) / kAlign * kAlign;
}  // namespace

Arena::~Arena() {
    while (blocks_) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
}

char* Arena::newBlock(size_t bytes) {
    void* memory = std::malloc(kHeader + bytes);
    if (!memory) throw std::bad_alloc();
    Block* block = static_cast<Block*>(memory);
    block->next = blocks_;
    blocks_ = block;
    return static_cast<char*>(memory) + kHeader;
}

void* Arena::allocateUnaligned(size_t bytes) {
    if (static_cast<size_t>(limit_ - cursor_) >= bytes) {
        char* result = cursor_;
        cursor_ += bytes;
        return result;
    }
    // A request of more than a quarter block gets a block of its own, so that the current
    // block's free room is not thrown away.
    if (bytes > nextBlockSize_ / 4) return newBlock(bytes);
    cursor_ = newBlock(nextBlockSize_);
    limit_ = cursor_ + nextBlockSize_;
    currentBlockSize_ = nextBlockSize_;
    if (nextBlockSize_ < kLargestBlock) nextBlockSize_ *= 2;
    char* result = cursor_;
    cursor_ += bytes;
    return result;
}

void* Arena::allocate(size_t bytes) {
    if (bytes == 0) return nullptr;
    size_t misalignment = reinterpret_cast<uintptr_t>(cursor_) % kAlign;
    if (misalignment) {
        size_t padding = kAlign - misalignment;
        // Without room to align, the next allocation starts a fresh (aligned) block.
        cursor_ = static_cast<size_t>(limit_ - cursor_) >= padding ? cursor_ + padding : limit_;
    }
    return allocateUnaligned((bytes + kAlign - 1) / kAlign * kAlign);
}

char* Arena::allocateString(size_t capacity) {
    char* string = static_cast<char*>(allocateUnaligned(capacity + 1));
    lastString_ = string;
    return string;
}

void Arena::shrinkLastString(char* string, size_t usedWithTerminator) {
    // Only the newest allocation, when it came from the current block, can give back its
    // tail; a string in a block of its own keeps its room.
    if (string == lastString_ && string >= limit_ - currentBlockSize_ && string < limit_ &&
        string + usedWithTerminator <= cursor_)
        cursor_ = string + usedWithTerminator;
    lastString_ = nullptr;
}

}  // namespace quillmar_xml_detail
