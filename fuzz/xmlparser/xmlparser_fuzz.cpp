// Arbitrary bytes through parseString (as bytes and, when they look like wide-character
// text, through the conversion parseFile uses), then every query over the whole tree, and
// a child kept after its document is dropped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "xmlparser/XMLWideText.h"
#include "xmlparser/xmlParser.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

size_t touch(const char* text) {
    return text ? std::strlen(text) : 0;
}

void walk(const XMLNode& root) {
    std::vector<XMLNode> pending{root};
    while (!pending.empty()) {
        XMLNode node = pending.back();
        pending.pop_back();
        touch(node.getName());
        int elements = node.nElement();
        check(elements == node.nChildNode() + node.nText() + node.nClear() + node.nAttribute());
        for (int i = 0; i < elements; ++i) {
            XMLNodeContents item = node.enumContents(i);
            check(item.type != eNodeNULL);
            if (item.type == eNodeChild) {
                check(item.child.getParentNode().getName() == node.getName());
                // Lookups by the child's own name find a child of that name.
                if (item.child.getName()) {
                    check(node.nChildNode(item.child.getName()) >= 1);
                    check(!node.getChildNode(item.child.getName()).isEmpty());
                }
                pending.push_back(item.child);
            } else if (item.type == eNodeText) {
                check(touch(item.text) > 0);
            } else if (item.type == eNodeClear) {
                touch(item.clear.value);
            } else {
                touch(item.attribute.value);
                int index = 0;
                node.getAttribute(item.attribute.name, &index);
                check(index >= 1 && index <= i + 1);
            }
        }
        check(node.getChildNode(node.nChildNode()).isEmpty());
        check(node.getText(node.nText()) == nullptr);
    }
}

void parseAndWalk(const char* text, const char* tag) {
    XMLResults results;
    XMLNode root = XMLNode::parseString(text, tag, &results);
    check(root.isEmpty() == (results.error > eXMLErrorNoXMLTagFound));
    check((results.error == eXMLErrorNone) == (results.nLine == 0));
    touch(XMLNode::getError(results.error));
    walk(root);
    XMLNode kept = root.getChildNode(0).getChildNode(0);
    root = XMLNode();
    walk(kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    parseAndWalk(text.c_str(), nullptr);
    // The first element name found in the text, as a tag to select.
    size_t open = text.find('<');
    if (open != std::string::npos) {
        std::string tag = text.substr(open + 1, 8);
        parseAndWalk(text.c_str(), tag.c_str());
    }
    if (quillmar_xml_detail::looksLikeWideText(data, size)) {
        std::string converted;
        if (quillmar_xml_detail::convertWideText(data, size, &converted))
            parseAndWalk(converted.c_str(), nullptr);
    }
    return 0;
}
