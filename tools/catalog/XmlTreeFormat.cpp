/*
 * Renders the XML reader's tree and its results record as indented text or as a JSON value.
 * writeXmlTreeText and xmlTreeJson each put the results record first and then walk the tree from
 * its top node: writeNode for text, nodeJson for JSON. Both walks recurse through enumContents,
 * which yields attributes, text pieces, clear entries and child elements in document order. An
 * empty tree shows as "tree: empty node" in text and as null in JSON.
 */
#include "tools/catalog/XmlTreeFormat.h"

#include "common/EscapedText.h"

#include <ostream>
#include <string>

namespace quillmar::catalog {

namespace {

// A byte string in double quotes, with quotes, backslashes and control bytes escaped so
// that every byte the reader kept stays visible.
std::string quoted(const char* text) {
    return "\"" + escapedtext::escape(text, escapedtext::Style::Visible) + "\"";
}

std::string nullable(const char* text) {
    return text ? quoted(text) : "null";
}

// Trees from the reader are at most XMLNode::maxDepth deep, so recursion is bounded.
void writeNode(const XMLNode& node, int depth, std::ostream& out) {
    // Each level indents two more spaces, and a node's contents sit one level further in. At depth
    // 1 the header has 2 spaces and its attributes 4, and a child's header, written at depth 2,
    // lines up with them at 4.
    const std::string indent(2 * depth, ' ');
    if (!node.getName())
        out << indent << "top-level node (no name)\n";
    else
        out << indent << (node.isDeclaration() ? "declaration " : "element ")
            << quoted(node.getName()) << "\n";
    const std::string inner = indent + "  ";
    for (int i = 0; i < node.nElement(); ++i) {
        XMLNodeContents item = node.enumContents(i);
        switch (item.type) {
            case eNodeAttribute:
                out << inner << "attribute " << quoted(item.attribute.name) << " = "
                    << nullable(item.attribute.value) << "\n";
                break;
            case eNodeText:
                out << inner << "text " << quoted(item.text) << "\n";
                break;
            case eNodeClear:
                // The opening and closing marks are written bare; only the value between them is
                // quoted.
                out << inner << "clear " << item.clear.openTag << " " << quoted(item.clear.value)
                    << " " << item.clear.closeTag << "\n";
                break;
            case eNodeChild:
                writeNode(item.child, depth + 1, out);
                break;
            case eNodeNULL:
                break;
        }
    }
}

Json::Value nullableJson(const char* text) {
    return text ? Json::Value(text) : Json::Value();
}

Json::Value nodeJson(const XMLNode& node) {
    Json::Value json(Json::objectValue);
    json["name"] = nullableJson(node.getName());
    json["declaration"] = node.isDeclaration();
    Json::Value& attributes = json["attributes"] = Json::Value(Json::arrayValue);
    Json::Value& contents = json["contents"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < node.nElement(); ++i) {
        XMLNodeContents item = node.enumContents(i);
        Json::Value entry(Json::objectValue);
        switch (item.type) {
            // Attributes go into their own array, and `continue` skips the append to contents
            // below, so contents holds only text, clear and element entries; eNodeNULL items are
            // skipped the same way.
            case eNodeAttribute:
                entry["name"] = item.attribute.name;
                entry["value"] = nullableJson(item.attribute.value);
                attributes.append(entry);
                continue;
            case eNodeText:
                entry["text"] = item.text;
                break;
            case eNodeClear: {
                Json::Value& clear = entry["clear"] = Json::Value(Json::objectValue);
                clear["value"] = item.clear.value;
                clear["open"] = item.clear.openTag;
                clear["close"] = item.clear.closeTag;
                break;
            }
            case eNodeChild:
                entry["element"] = nodeJson(item.child);
                break;
            case eNodeNULL:
                continue;
        }
        contents.append(entry);
    }
    return json;
}

}  // namespace

void writeXmlTreeText(const XMLNode& tree, const XMLResults& results, std::ostream& out) {
    out << "result: " << static_cast<int>(results.error) << " " << XMLNode::getError(results.error);
    // Line and column appear only when the reader gave a line above zero; the JSON form always
    // carries both.
    if (results.nLine > 0)
        out << " (line " << results.nLine << ", column " << results.nColumn << ")";
    out << "\n";
    if (tree.isEmpty())
        out << "tree: empty node\n";
    else
        writeNode(tree, 0, out);
}

Json::Value xmlTreeJson(const XMLNode& tree, const XMLResults& results) {
    Json::Value json(Json::objectValue);
    Json::Value& record = json["results"] = Json::Value(Json::objectValue);
    record["code"] = static_cast<int>(results.error);
    record["text"] = XMLNode::getError(results.error);
    record["line"] = results.nLine;
    record["column"] = results.nColumn;
    // A nameless top-level node is not empty, so it still becomes a node whose "name" is null.
    json["tree"] = tree.isEmpty() ? Json::Value() : nodeJson(tree);
    return json;
}

}  // namespace quillmar::catalog
