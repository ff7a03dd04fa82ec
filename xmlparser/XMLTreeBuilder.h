#pragma once

#include <cstddef>

#include "xmlparser/XMLNodeData.h"

namespace quillmar_xml_detail {

struct BuildOutcome {
    NodeData* top;  // the nameless top-level node, with one handle for the caller
    XMLError error;
    const char* errorAt;    // where a hard error was raised
    const char* warningAt;  // where the last unmatched-end-tag warning was raised
    const char* stoppedAt;  // where reading ended
};

// Reads a whole text of length bytes (text[length] is its terminating zero) into a tree
// under a nameless top-level node. After a hard error the tree is complete as far as it
// was read (the caller discards it). Throws std::bad_alloc, having freed what it built.
BuildOutcome buildTree(const char* text, size_t length);

}  // namespace quillmar_xml_detail
