/*
 * Implements the XMLNode handle, which holds one counted reference to a NodeData in a parse arena;
 * copying, assigning and destroying handles keep the node and arena counts in step through
 * NodeData::retain and release. parseString hands zero-terminated text to parseText, which runs
 * buildTree, turns its outcome into one XMLError with a position, and picks the node to return.
 * The accessors read the arrays that the builder stored in each node, and an index or name out of
 * range yields null, zero or an empty node.
 */
#include <cstring>
#include <new>
#include <utility>

#include "xmlparser/XMLCharacters.h"
#include "xmlparser/XMLNodeData.h"
#include "xmlparser/XMLTreeBuilder.h"
#include "xmlparser/xmlParser.h"

using quillmar_xml_detail::equalsIgnoringCase;
using quillmar_xml_detail::NodeData;

const XMLNode XMLNode::emptyXMLNode;

// A copy is a new handle, so both the node and its arena count it.
XMLNode::XMLNode(const XMLNode& other) : data_(other.data_) {
    if (data_) NodeData::retain(data_);
}

// Retains the new node before releasing the old one, so assigning a handle to itself never lets
// the counts reach zero in between.
XMLNode& XMLNode::operator=(const XMLNode& other) {
    if (other.data_) NodeData::retain(other.data_);
    if (data_) NodeData::release(data_);
    data_ = other.data_;
    return *this;
}

// A move passes the reference on without touching any count, and the source becomes an empty
// handle.
XMLNode::XMLNode(XMLNode&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}

XMLNode& XMLNode::operator=(XMLNode&& other) noexcept {
    if (this != &other) {
        // Takes over the other handle's reference and releases the one held before, which frees
        // the whole arena if it was the last handle into it.
        NodeData* previous = std::exchange(data_, std::exchange(other.data_, nullptr));
        if (previous) NodeData::release(previous);
    }
    return *this;
}

XMLNode::~XMLNode() {
    if (data_) NodeData::release(data_);
}

const char* XMLNode::getError(XMLError error) {
    switch (error) {
        case eXMLErrorNone:
            return "No error";
        case eXMLErrorUnmatchedEndTagWarning:
            return "Warning: Unmatched end tag";
        case eXMLErrorNoXMLTagFound:
            return "Warning: No XML tag found";
        case eXMLErrorEmpty:
            return "Error: No XML data";
        case eXMLErrorMissingTagName:
            return "Error: Missing start tag name";
        case eXMLErrorMissingEndTagName:
            return "Error: Missing end tag name";
        case eXMLErrorUnmatchedEndTag:
            return "Error: Unmatched end tag";
        case eXMLErrorUnmatchedEndClearTag:
            return "Error: Unmatched clear tag end";
        case eXMLErrorUnexpectedToken:
            return "Error: Unexpected token found";
        case eXMLErrorNoElements:
            return "Error: No elements found";
        case eXMLErrorFileNotFound:
            return "Error: File not found";
        case eXMLErrorFirstTagNotFound:
            return "Error: First Tag not found";
        case eXMLErrorUnknownCharacterEntity:
            return "Error: Unknown character entity";
        case eXMLErrorCharacterCodeAbove255:
            return "Error: Character code above 255 is forbidden in MultiByte char mode.";
        case eXMLErrorCharConversionError:
            return "Error: unable to convert between WideChar and MultiByte chars";
        case eXMLErrorCannotOpenWriteFile:
            return "Error: unable to open file for writing";
        case eXMLErrorCannotWriteFile:
            return "Error: cannot write into file";
        case eXMLErrorBase64DataSizeIsNotMultipleOf4:
            return "Warning: Base64-string length is not a multiple of 4";
        case eXMLErrorBase64DecodeIllegalCharacter:
            return "Error: Base64-string contains an illegal character";
        case eXMLErrorBase64DecodeTruncatedData:
            return "Warning: Base64-string is truncated";
        case eXMLErrorBase64DecodeBufferTooSmall:
            return "Error: Base64 decode output buffer is too small";
        case eXMLErrorNestingTooDeep:
            return "Error: Elements nested too deeply";
        case eXMLErrorOutOfMemory:
            return "Error: Not enough memory for the document";
    }
    // Values with no case above fall through to this text.
    return "Unknown";
}

XMLNode XMLNode::parseString(const char* text, const char* tag, XMLResults* results) {
    if (!text) {
        // A null text reports eXMLErrorNoElements at line and column 0 without parsing.
        if (results) *results = XMLResults{eXMLErrorNoElements, 0, 0};
        return XMLNode();
    }
    // The length comes from strlen, so the text must end with a zero byte; the builder's scans
    // also stop at that zero.
    return quillmar_xml_detail::parseText(text, std::strlen(text), tag, results);
}

XMLNode quillmar_xml_detail::parseText(const char* text, size_t length, const char* tag,
                                       XMLResults* results) {
    // Results start cleared, so a success leaves line and column at their defaults.
    if (results) *results = XMLResults{};
    quillmar_xml_detail::BuildOutcome outcome{};
    try {
        // An oversized document takes the same path as a failed allocation and reports
        // eXMLErrorOutOfMemory with no position.
        if (length > XMLNode::maxDocumentBytes) throw std::bad_alloc();
        outcome = quillmar_xml_detail::buildTree(text, length);
    } catch (const std::bad_alloc&) {
        if (results) results->error = eXMLErrorOutOfMemory;
        return XMLNode();
    }
    // result takes over the reference buildTree retained for the top-level node; dropping it later
    // frees the arena.
    XMLNode result(outcome.top);
    XMLError error = outcome.error;
    // The position follows the outcome: the last unmatched end tag for a warning, where reading
    // stopped when all went well, or the failing spot for an error.
    const char* errorAt = error == eXMLErrorUnmatchedEndTagWarning ? outcome.warningAt
                          : error == eXMLErrorNone                 ? outcome.stoppedAt
                                                                   : outcome.errorAt;
    NodeData* top = outcome.top;
    // Errors compare by their order: values up to the unmatched-end-tag warning still yield a
    // tree, and a tree with no element at all becomes eXMLErrorNoXMLTagFound.
    if (error <= eXMLErrorUnmatchedEndTagWarning && top->nChild == 0) {
        error = eXMLErrorNoXMLTagFound;
        errorAt = outcome.stoppedAt;
    }
    // A top-level node whose only content is one element is skipped; with, say, a leading text
    // beside that element nElement is 2 and the nameless node is kept.
    if (top->nChild == 1 && result.nElement() == 1) result = result.getChildNode(0);
    if (error <= eXMLErrorNoXMLTagFound) {
        // The tag is matched case-insensitively, first against the chosen node itself and then
        // only among its direct children, so a deeper element of that name is not found.
        if (tag && !(result.getName() && equalsIgnoringCase(result.getName(), tag))) {
            result = result.getChildNode(tag);
            if (result.isEmpty()) {
                error = eXMLErrorFirstTagNotFound;
                errorAt = outcome.stoppedAt;
            }
        }
    } else {
        // On an error the tree is discarded: replacing result drops its last handle and so frees
        // the arena.
        result = XMLNode();
    }
    if (results) {
        results->error = error;
        // Line and column are computed only for errors and warnings, from the position chosen
        // above.
        if (error != eXMLErrorNone)
            quillmar_xml_detail::lineAndColumn(text, errorAt, &results->nLine, &results->nColumn);
    }
    return result;
}

bool XMLNode::isDeclaration() const {
    return data_ && data_->isDeclaration;
}

const char* XMLNode::getName() const {
    return data_ ? data_->name : nullptr;
}

XMLNode XMLNode::getParentNode() const {
    // A parent is shown only while it or an ancestor still has a handle; after the root handle
    // goes, a child handle reports no parent even though the arena lives on.
    if (!data_ || !NodeData::isReachable(data_->parent)) return XMLNode();
    // The returned handle takes over this retain.
    NodeData::retain(data_->parent);
    return XMLNode(data_->parent);
}

int XMLNode::nText() const {
    return data_ ? static_cast<int>(data_->nText) : 0;
}

const char* XMLNode::getText(int i) const {
    if (!data_ || i < 0 || static_cast<uint32_t>(i) >= data_->nText) return nullptr;
    return data_->texts()[i];
}

int XMLNode::nAttribute() const {
    return data_ ? static_cast<int>(data_->nAttribute) : 0;
}

// With i, the search starts at *i and a match leaves *i one past it: for attributes a, b, a, calls
// with *i = 0 return index 0 then index 2, and a third returns null leaving *i at 3.
const char* XMLNode::getAttribute(const char* name, int* i) const {
    if (!data_ || !name) return nullptr;
    int start = i && *i > 0 ? *i : 0;
    const XMLAttribute* attributes = data_->attributes();
    for (uint32_t j = static_cast<uint32_t>(start); j < data_->nAttribute; ++j) {
        if (equalsIgnoringCase(attributes[j].name, name)) {
            if (i) *i = static_cast<int>(j) + 1;
            return attributes[j].value;
        }
    }
    return nullptr;
}

XMLAttribute XMLNode::getAttributeAt(int i) const {
    if (!data_ || i < 0 || static_cast<uint32_t>(i) >= data_->nAttribute) return {nullptr, nullptr};
    return data_->attributes()[i];
}

int XMLNode::nChildNode() const {
    return data_ ? static_cast<int>(data_->nChild) : 0;
}

// Counts case-insensitive name matches among direct children only.
int XMLNode::nChildNode(const char* name) const {
    if (!data_ || !name) return 0;
    int count = 0;
    NodeData** children = data_->children();
    for (uint32_t j = 0; j < data_->nChild; ++j)
        count += equalsIgnoringCase(children[j]->name, name) ? 1 : 0;
    return count;
}

XMLNode XMLNode::getChildNode(int i) const {
    if (!data_ || i < 0 || static_cast<uint32_t>(i) >= data_->nChild) return XMLNode();
    NodeData* child = data_->children()[i];
    NodeData::retain(child);
    return XMLNode(child);
}

// i works as in getAttribute, so repeated calls with the same i walk the successive children of
// that name.
XMLNode XMLNode::getChildNode(const char* name, int* i) const {
    if (!data_ || !name) return XMLNode();
    int start = i && *i > 0 ? *i : 0;
    NodeData** children = data_->children();
    for (uint32_t j = static_cast<uint32_t>(start); j < data_->nChild; ++j) {
        if (equalsIgnoringCase(children[j]->name, name)) {
            if (i) *i = static_cast<int>(j) + 1;
            NodeData::retain(children[j]);
            return XMLNode(children[j]);
        }
    }
    return XMLNode();
}

int XMLNode::nClear() const {
    return data_ ? static_cast<int>(data_->nClear) : 0;
}

XMLClear XMLNode::getClear(int i) const {
    if (!data_ || i < 0 || static_cast<uint32_t>(i) >= data_->nClear)
        return {nullptr, nullptr, nullptr};
    return data_->clears()[i];
}

// Attributes count too, so enumContents can number them first.
int XMLNode::nElement() const {
    if (!data_) return 0;
    return static_cast<int>(data_->nChild + data_->nText + data_->nClear + data_->nAttribute);
}

// Indices below nAttribute name attributes; the rest index the order array, whose entries keep the
// kind in the top two bits and the index within that kind in the low 30. With 2 attributes, i = 3
// reads order()[1], and an entry (1 << 30) | 4 there is text 4.
XMLNodeContents XMLNode::enumContents(int i) const {
    XMLNodeContents contents;
    if (!data_ || i < 0 || i >= nElement()) return contents;
    if (static_cast<uint32_t>(i) < data_->nAttribute) {
        contents.type = eNodeAttribute;
        contents.attribute = data_->attributes()[i];
        return contents;
    }
    uint32_t entry = data_->order()[i - data_->nAttribute];
    int index = static_cast<int>(entry & NodeData::kOrderIndexMask);
    switch (entry >> NodeData::kOrderShift) {
        case NodeData::kChild:
            contents.type = eNodeChild;
            contents.child = getChildNode(index);
            break;
        case NodeData::kText:
            contents.type = eNodeText;
            contents.text = getText(index);
            break;
        // Any kind besides child and text is a clear entry.
        default:
            contents.type = eNodeClear;
            contents.clear = getClear(index);
            break;
    }
    return contents;
}
