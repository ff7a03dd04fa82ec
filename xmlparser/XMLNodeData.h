// Storage of a parsed tree; private to the reader.
//
// All nodes, strings and item arrays of one parse live in one arena, so a 20 MB document
// costs a few large blocks instead of millions of small allocations. Each node counts the
// handles to it, and the arena counts the handles to any of its nodes: when the last one
// goes, nothing can reach the tree any more and it is freed at once.
//
// A node stays reachable while it or one of its ancestors has a handle; a handle whose
// parent is no longer reachable sees no parent. Reachability is asked on the way up
// (getParentNode) rather than kept up to date on every release, so that dropping the root
// of a large document while a handle to one of its parts lives on costs nothing instead of
// a walk over every node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "xmlparser/xmlParser.h"

namespace quillmar_xml_detail {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    static constexpr size_t kAlign = alignof(void*);

    // Pointer-aligned memory for bytes (null for none).
    void* allocate(size_t bytes) {
        if (bytes == 0) return nullptr;
        size_t misalignment = reinterpret_cast<uintptr_t>(cursor_) % kAlign;
        if (misalignment) {
            size_t padding = kAlign - misalignment;
            // Without room to align, the next allocation starts a fresh (aligned) block.
            cursor_ = static_cast<size_t>(limit_ - cursor_) >= padding ? cursor_ + padding : limit_;
        }
        return allocateUnaligned((bytes + kAlign - 1) / kAlign * kAlign);
    }

    // Room for a string of up to capacity bytes plus its terminator.
    char* allocateString(size_t capacity) {
        lastString_ = allocateUnaligned(capacity + 1);
        return lastString_;
    }

    // Gives back the unused tail of the string allocateString returned last, when it came
    // from the current block (a string in a block of its own keeps its room).
    void shrinkLastString(char* string, size_t usedWithTerminator) {
        if (string == lastString_ && string >= limit_ - currentBlockSize_ && string < limit_ &&
            string + usedWithTerminator <= cursor_)
            cursor_ = string + usedWithTerminator;
        lastString_ = nullptr;
    }

    size_t handles = 0;

private:
    struct Block {
        Block* next;
    };
    char* allocateUnaligned(size_t bytes) {
        if (static_cast<size_t>(limit_ - cursor_) < bytes) return allocateFromNewBlock(bytes);
        char* result = cursor_;
        cursor_ += bytes;
        return result;
    }
    char* allocateFromNewBlock(size_t bytes);
    char* newBlock(size_t bytes);

    Block* blocks_ = nullptr;
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    size_t currentBlockSize_ = 0;
    size_t nextBlockSize_ = 4096;
    char* lastString_ = nullptr;
};

struct NodeData {
    const char* name;  // null for the nameless top-level node
    NodeData* parent;
    Arena* arena;
    // One array block: attributes, clear entries, children, texts, then the order of
    // children, texts and clear entries as written.
    void* items;
    uint32_t handles;  // handles to this node
    uint32_t nChild;
    uint32_t nText;
    uint32_t nClear;
    uint32_t nAttribute;
    bool isDeclaration;

    enum OrderKind : uint32_t { kChild = 0, kText = 1, kClear = 2 };
    static constexpr uint32_t kOrderShift = 30;
    static constexpr uint32_t kOrderIndexMask = (1u << kOrderShift) - 1;

    XMLAttribute* attributes() const { return static_cast<XMLAttribute*>(items); }
    XMLClear* clears() const { return reinterpret_cast<XMLClear*>(at(clearsOffset())); }
    NodeData** children() const { return reinterpret_cast<NodeData**>(at(childrenOffset())); }
    const char** texts() const { return reinterpret_cast<const char**>(at(textsOffset())); }
    uint32_t* order() const { return reinterpret_cast<uint32_t*>(at(orderOffset())); }
    static size_t itemBytes(uint32_t nAttribute, uint32_t nClear, uint32_t nChild, uint32_t nText) {
        return nAttribute * sizeof(XMLAttribute) + nClear * sizeof(XMLClear) +
               nChild * sizeof(NodeData*) + nText * sizeof(const char*) +
               (nChild + nText + nClear) * sizeof(uint32_t);
    }

private:
    char* at(size_t offset) const { return static_cast<char*>(items) + offset; }
    size_t clearsOffset() const { return nAttribute * sizeof(XMLAttribute); }
    size_t childrenOffset() const { return clearsOffset() + nClear * sizeof(XMLClear); }
    size_t textsOffset() const { return childrenOffset() + nChild * sizeof(NodeData*); }
    size_t orderOffset() const { return textsOffset() + nText * sizeof(const char*); }

public:
    static NodeData* create(Arena* arena, const char* name, bool isDeclaration) {
        return new (arena->allocate(sizeof(NodeData)))
            NodeData{name, nullptr, arena, nullptr, 0, 0, 0, 0, 0, isDeclaration};
    }
    // A new handle to node.
    static void retain(NodeData* node) {
        ++node->handles;
        ++node->arena->handles;
    }
    // Drops a handle; the arena goes with the last handle to any of its nodes.
    static void release(NodeData* node) {
        Arena* arena = node->arena;
        if (--arena->handles == 0) {
            delete arena;
            return;
        }
        --node->handles;
    }
    // Whether a handle to node or to one of its ancestors still exists.
    static bool isReachable(const NodeData* node) {
        for (; node; node = node->parent)
            if (node->handles) return true;
        return false;
    }
    // A handle that takes over one reference the caller holds.
    static XMLNode adopt(NodeData* node) { return XMLNode(node); }
};

}  // namespace quillmar_xml_detail
