#include <cstdlib>
#include <new>

#include "xmlparser/XMLNodeData.h"

namespace quillmar_xml_detail {

namespace {
constexpr size_t kLargestBlock = 4 << 20;
// A block header padded so that the data after it stays pointer-aligned.
constexpr size_t kHeader = (sizeof(void*) + Arena::kAlign - 1) / Arena::kAlign * Arena::kAlign;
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

char* Arena::allocateFromNewBlock(size_t bytes) {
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

}  // namespace quillmar_xml_detail
