/*
 * Helpers that turn an XMLNode's children into a name-to-text map and read an element's name and
 * "type" attribute. Null text from the XML library is read as "".
 */
#include "objectinfo/parsers/ObjectElementFields.h"

namespace ObjectInfo {

namespace {
std::string textOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}
}  // namespace

std::vector<XMLNode> childElements(XMLNode& element) {
    std::vector<XMLNode> children;
    const int count = element.nChildNode();
    // Keeps reserve from receiving a negative count.
    children.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) children.push_back(element.getChildNode(i));
    return children;
}

void fillFieldMap(const std::vector<XMLNode>& nodes, FieldMap& fields) {
    for (const XMLNode& node : nodes) {
        // Moved into place: a copy of every value would double the allocations of a load.
        fields.insert_or_assign(textOrEmpty(node.getName()), textOrEmpty(node.getText()));
    }
}

std::string fieldText(const FieldMap& fields, const char* name) {
    auto it = fields.find(name);
    return it != fields.end() ? it->second : "";
}

bool hasOptionTypeAttribute(XMLNode& element) {
    return textOrEmpty(element.getAttribute("type")) == "Option";
}

std::string elementName(XMLNode& element) {
    return textOrEmpty(element.getName());
}

}  // namespace ObjectInfo
