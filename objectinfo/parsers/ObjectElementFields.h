#pragma once
// Reading an object element's fields, shared by the parsers of every generation: each child
// element's name maps to its first text, a later child of the same name overwriting an earlier
// one; a missing field reads as "".
#include <map>
#include <string>
#include <vector>

#include "xmlparser/xmlParser.h"

namespace ObjectInfo {

using FieldMap = std::map<std::string, std::string>;

// The element children of element, in document order.
std::vector<XMLNode> childElements(XMLNode& element);
// name -> first text for each node, in order.
void fillFieldMap(const std::vector<XMLNode>& nodes, FieldMap& fields);
std::string fieldText(const FieldMap& fields, const char* name);
// True when the element's "type" attribute (name in any case) is exactly "Option".
bool hasOptionTypeAttribute(XMLNode& element);
// The element's name, "" when it has none.
std::string elementName(XMLNode& element);

}  // namespace ObjectInfo
