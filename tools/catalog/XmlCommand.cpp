// quillmar-catalog xml FILE [--json]
#include <json/writer.h>

#include <ostream>

#include "tools/catalog/CatalogCommand.h"
#include "tools/catalog/XmlTreeFormat.h"
#include "xmlparser/xmlParser.h"

namespace quillmar::catalog {

int runXmlCommand(const XmlArguments& arguments, std::ostream& out, std::ostream&) {
    XMLResults results;
    XMLNode tree = XMLNode::parseFile(arguments.file.c_str(), nullptr, &results);
    if (arguments.json) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "  ";
        builder["emitUTF8"] = true;
        out << Json::writeString(builder, xmlTreeJson(tree, results)) << "\n";
    } else {
        writeXmlTreeText(tree, results, out);
    }
    // Warnings keep the tree: only an empty result is a failure.
    return tree.isEmpty() ? kExitFailed : kExitOk;
}

}  // namespace quillmar::catalog
