/*
 * Reads a plain XML catalogue back into a map from package file name to its object entry: the
 * texts of its child elements and whether its type is "Option". rootElement finds the catalogue
 * element under the reader's top node, and each entry is keyed by packageFileOf applied to its
 * downloadURL text.
 */
#include "tools/catalog/PreviousCatalogue.h"

#include <cstring>

#include "xmlparser/xmlParser.h"

namespace quillmar::catalog {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a "%" with two hex digits after it is decoded; a "%2" at the end or a "%zz" is
        // copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The document's root element: the reader hangs everything after a declaration below it.
XMLNode rootElement(const XMLNode& top) {
    if (top.isDeclaration() || top.getName() == nullptr) {
        for (int i = 0; i < top.nChildNode(); ++i) {
            XMLNode child = top.getChildNode(i);
            if (!child.isDeclaration() && child.getName() != nullptr) return child;
        }
        return XMLNode();
    }
    return top;
}

}  // namespace

std::string packageFileOf(const std::string& downloadUrl) {
    // For "/dl/Sign%20Kit.pkg?v=2#x" the cut gives "/dl/Sign%20Kit.pkg", then the last segment
    // "Sign%20Kit.pkg", then "Sign Kit.pkg"; an address ending in "/" gives "".
    std::string path = downloadUrl.substr(0, downloadUrl.find_first_of("#?"));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.erase(0, slash + 1);
    return percentDecoded(path);
}

bool readPreviousCatalogue(const std::string& text, PreviousEntries& entries, std::string& reason) {
    entries.clear();
    XMLResults results;
    const XMLNode root =
        rootElement(XMLNode::parseDocument(text.data(), text.size(), nullptr, &results));
    if (root.isEmpty()) {
        reason =
            "is not an XML catalogue (a signed one cannot be read back: give the plain "
            "catalogue that was signed)";
        return false;
    }
    for (int i = 0; i < root.nChildNode(); ++i) {
        const XMLNode object = root.getChildNode(i);
        const char* name = object.getName();
        if (name == nullptr || std::strcmp(name, "object") != 0) continue;
        PreviousEntry entry;
        const char* type = object.getAttribute("type");
        entry.optional = type != nullptr && std::strcmp(type, "Option") == 0;
        for (int j = 0; j < object.nChildNode(); ++j) {
            const XMLNode element = object.getChildNode(j);
            if (element.getName() == nullptr) continue;
            const char* value = element.getText();
            // A repeated child element keeps the text of its last occurrence; one with no text is
            // stored as "".
            entry.elements[element.getName()] = value != nullptr ? value : "";
        }
        // An entry with no downloadURL gets "" here, because operator[] adds the key, and is
        // dropped; a later object naming the same package file replaces an earlier one.
        const std::string package = packageFileOf(entry.elements["downloadURL"]);
        if (!package.empty()) entries[package] = entry;
    }
    if (entries.empty()) {
        reason = "has no object entries with a download address";
        return false;
    }
    return true;
}

}  // namespace quillmar::catalog
