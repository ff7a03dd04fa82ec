// Storage of a parsed tree; private to the reader.
//
// All nodes, strings and item arrays of one parse live in one arena, so a 20 MB document
// costs a few large blocks instead of millions of small allocations. Nodes are still
// reference-counted one by one: a node whose count reaches zero releases its children
// (which lose their parent), and the arena goes when its last node has gone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xmlparser/xmlParser.h"

namespace quillmar_xml_detail {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    // Pointer-aligned memory for bytes.
    void* allocate(size_t bytes);
    // Room for a string of up to capacity bytes plus its terminator.
    char* allocateString(size_t capacity);
    // Gives back the unused tail of the string allocateString returned last.
    void shrinkLastString(char* string, size_t usedWithTerminator);

    size_t liveNodes = 0;

private:
    struct Block {
        Block* next;
    };
    void* allocateUnaligned(size_t bytes);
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
    uint32_t refCount;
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
    static NodeData* create(Arena* arena, const char* name, bool isDeclaration);
    static void retain(NodeData* node) { ++node->refCount; }
    // Drops one reference; frees the node, and with it every descendant no handle holds,
    // without recursion (trees may be deep).
    static void release(NodeData* node);
    // A handle that takes over one reference the caller holds.
    static XMLNode adopt(NodeData* node) { return XMLNode(node); }
};

}  // namespace quillmar_xml_detail
