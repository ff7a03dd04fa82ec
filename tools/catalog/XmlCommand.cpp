// quillmar-catalog xml FILE [--json]
#include <json/writer.h>

#include <ostream>

#include "tools/catalog/CatalogCommand.h"
#include "tools/catalog/XmlTreeFormat.h"
#include "xmlparser/xmlParser.h"

namespace quillmar::catalog {

int runXmlCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const std::string* file = nullptr;
    bool json = false;
    for (const std::string& argument : arguments) {
        if (argument == "--json") {
            json = true;
        } else if (!file && !argument.empty() && argument[0] != '-') {
            file = &argument;
        } else {
            file = nullptr;
            break;
        }
    }
    if (!file || arguments.size() != (json ? 2u : 1u)) {
        err << "usage: quillmar-catalog xml FILE [--json]\n";
        return kExitUsage;
    }
    XMLResults results;
    XMLNode tree = XMLNode::parseFile(file->c_str(), nullptr, &results);
    if (json) {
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
