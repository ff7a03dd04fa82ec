#pragma once
// The XML reader's tree and results record, written for people (indented text) and for
// machines (JSON). Both show every node in document order: its name, whether it is a
// declaration, its attributes (a value written without "=" shows as null), its text
// pieces, its clear entries with their opening and closing marks, and its children.
#include <iosfwd>

#include <json/value.h>

#include "xmlparser/xmlParser.h"

namespace quillmar::catalog {

void writeXmlTreeText(const XMLNode& tree, const XMLResults& results, std::ostream& out);

// {"results": {"code", "text", "line", "column"}, "tree": node or null}, where a node is
// {"name" (null for the nameless top-level node), "declaration", "attributes": [{"name",
// "value"}], "contents": [{"text"} | {"clear": {"value", "open", "close"}} | {"element"}]}.
Json::Value xmlTreeJson(const XMLNode& tree, const XMLResults& results);

}  // namespace quillmar::catalog
