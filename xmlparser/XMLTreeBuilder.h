#pragma once

#include "xmlparser/XMLNodeData.h"

namespace quillmar_xml_detail {

struct BuildOutcome {
    NodeData* top;  // the nameless top-level node, holding one reference for the caller
    XMLError error;
    const char* errorAt;    // where a hard error was raised
    const char* warningAt;  // where the last unmatched-end-tag warning was raised
    const char* stoppedAt;  // where reading ended
};

// Reads a whole text into a tree under a nameless top-level node. After a hard error
// the tree is complete as far as it was read (the caller discards it).
BuildOutcome buildTree(const char* text);

}  // namespace quillmar_xml_detail
