// The XML reader the catalogue is read with: a whole document is parsed into a tree of
// element nodes that is then only queried, never changed or written.
//
// Reading rules the rest of the system relies on:
//  - a declaration ("<?...") at the top level is never closed: every later node of the
//    document becomes its child, so "<?xml ...?><root/>" parses to the declaration node;
//  - text pieces are trimmed of white space and entity-decoded; a piece, a comment and
//    another piece join into one text; CDATA, DOCTYPE, comments and PRE blocks are clear
//    entries, not texts;
//  - broken nesting is tolerated (warning 1, tree kept); every other error gives the
//    empty node;
//  - element and attribute lookups by name ignore ASCII case; names keep their case.
//
// XMLNode is a reference-counted handle. A node keeps its children alive; a child that a
// handle still holds outlives its parent, its whole subtree with it, and then has no parent.
// Handles are not thread-safe: a tree belongs to one thread.
#pragma once

#include <cstddef>

enum XMLError {
    eXMLErrorNone = 0,
    eXMLErrorUnmatchedEndTagWarning = 1,  // tree kept
    eXMLErrorNoXMLTagFound = 2,           // warning: tree kept
    eXMLErrorEmpty = 3,
    eXMLErrorMissingTagName = 4,
    eXMLErrorMissingEndTagName = 5,
    eXMLErrorUnmatchedEndTag = 6,
    eXMLErrorUnmatchedEndClearTag = 7,
    eXMLErrorUnexpectedToken = 8,
    eXMLErrorNoElements = 9,
    eXMLErrorFileNotFound = 10,
    eXMLErrorFirstTagNotFound = 11,
    eXMLErrorUnknownCharacterEntity = 12,
    eXMLErrorCharacterCodeAbove255 = 13,
    eXMLErrorCharConversionError = 14,
    eXMLErrorCannotOpenWriteFile = 15,
    eXMLErrorCannotWriteFile = 16,
    eXMLErrorBase64DataSizeIsNotMultipleOf4 = 17,
    eXMLErrorBase64DecodeIllegalCharacter = 18,
    eXMLErrorBase64DecodeTruncatedData = 19,
    eXMLErrorBase64DecodeBufferTooSmall = 20,
    // Elements nested deeper than XMLNode::maxDepth: refused rather than risking the stack
    // of every reader of the tree.
    eXMLErrorNestingTooDeep = 21,
    // A document larger than XMLNode::maxDocumentBytes, or memory ran out while reading it.
    eXMLErrorOutOfMemory = 22
};

// Outcome of a parse: the code and where it was raised (line and column from 1; both 0
// when there is no error). Columns count characters, not bytes.
struct XMLResults {
    XMLError error = eXMLErrorNone;
    int nLine = 0;
    int nColumn = 0;
};

// A special section kept verbatim: its body and the marks that opened and closed it.
struct XMLClear {
    const char* value;
    const char* openTag;
    const char* closeTag;
};

// Markup of the special sections, in the order they are tried at a "<".
struct XMLClearTag {
    const char* openTag;
    const char* closeTag;
};
extern const XMLClearTag XMLClearTags[4];

// Named entities: "&amp;" and its text "&", ...
struct XMLEntity {
    const char* entity;
    int length;
    char value;
};
extern const XMLEntity XMLEntities[5];

// One attribute; value is null when it was written without "=".
struct XMLAttribute {
    const char* name;
    const char* value;
};

enum XMLElementType {
    eNodeChild = 0,
    eNodeAttribute = 1,
    eNodeText = 2,
    eNodeClear = 3,
    eNodeNULL = 4
};

class XMLNode;

// One item of a node in document order; only the member named by type is set.
struct XMLNodeContents;

namespace quillmar_xml_detail {
struct NodeData;
// XMLNode::parseString for a text whose length up to its first zero byte is already known
// (the file reader finds it while reading).
XMLNode parseText(const char* text, size_t length, const char* tag, XMLResults* results);
}  // namespace quillmar_xml_detail

class XMLNode {
public:
    // Deeper element nesting fails with eXMLErrorNestingTooDeep.
    static constexpr int maxDepth = 1000;
    // Longer texts fail with eXMLErrorOutOfMemory (positions and counts stay in range).
    static constexpr size_t maxDocumentBytes = size_t{1} << 30;

    XMLNode() = default;
    XMLNode(const XMLNode& other);
    XMLNode& operator=(const XMLNode& other);
    XMLNode(XMLNode&& other) noexcept;
    XMLNode& operator=(XMLNode&& other) noexcept;
    ~XMLNode();

    // The shared node without data that queries return when there is nothing to return.
    static const XMLNode emptyXMLNode;

    // Parses a whole file (UTF-8, optionally with a byte-order mark; wide-character files
    // are converted). tag, when given, selects the first element of that name.
    static XMLNode parseFile(const char* filename, const char* tag = nullptr,
                             XMLResults* results = nullptr);
    // Parses a whole document held in memory exactly as parseFile parses a file holding these
    // bytes, so that what was checked in memory need never be written out and read back.
    static XMLNode parseDocument(const char* bytes, size_t size, const char* tag = nullptr,
                                 XMLResults* results = nullptr);
    // Parses a text that ends at its first zero byte.
    static XMLNode parseString(const char* text, const char* tag = nullptr,
                               XMLResults* results = nullptr);
    // The text of an error code ("Unknown" for codes it does not know).
    static const char* getError(XMLError error);

    bool isEmpty() const { return data_ == nullptr; }
    bool isDeclaration() const;
    // Null for the nameless node that holds a document with more than one top-level item.
    const char* getName() const;
    XMLNode getParentNode() const;

    int nText() const;
    const char* getText(int i = 0) const;

    int nAttribute() const;
    // Value of the first attribute at or after *i (0 when i is null) whose name matches
    // without regard to case; null when there is none or it has no value. When found and
    // i is given, *i becomes its position plus one.
    const char* getAttribute(const char* name, int* i = nullptr) const;
    XMLAttribute getAttributeAt(int i) const;

    int nChildNode() const;
    int nChildNode(const char* name) const;
    XMLNode getChildNode(int i) const;
    // First element child at or after *i whose name matches without regard to case; when
    // found and i is given, *i becomes its position plus one.
    XMLNode getChildNode(const char* name, int* i = nullptr) const;

    int nClear() const;
    XMLClear getClear(int i = 0) const;

    // Children, texts, clear entries and attributes together.
    int nElement() const;
    // Item i of nElement(): the attributes first, then children, texts and clear entries
    // interleaved as written.
    XMLNodeContents enumContents(int i) const;

private:
    explicit XMLNode(quillmar_xml_detail::NodeData* data) : data_(data) {}
    friend struct quillmar_xml_detail::NodeData;
    friend XMLNode quillmar_xml_detail::parseText(const char*, size_t, const char*, XMLResults*);

    quillmar_xml_detail::NodeData* data_ = nullptr;
};

struct XMLNodeContents {
    XMLElementType type = eNodeNULL;
    XMLNode child;
    XMLAttribute attribute{nullptr, nullptr};
    const char* text = nullptr;
    XMLClear clear{nullptr, nullptr, nullptr};
};
