// quillmar-catalog xml FILE [--json]
#include <json/writer.h>

#include <ostream>

#include "tools/catalog/CatalogCommand.h"
#include "tools/catalog/XmlTreeFormat.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/Refusal.h"
#include "xmlparser/xmlParser.h"

namespace quillmar::catalog {

int runXmlCommand(const XmlArguments& arguments, std::ostream& out, std::ostream& err) {
    // A file that cannot be read is refused on standard error, not shown as the reader's
    // "File not found" tree: a folder or a denied file is not a missing one.
    std::string text, reason;
    if (!cli::readInputFile(arguments.file, text, reason, XMLNode::maxDocumentBytes))
        return cli::refuseInput(err, "quillmar-catalog", arguments.file, reason);
    XMLResults results;
    XMLNode tree = XMLNode::parseDocument(text.data(), text.size(), nullptr, &results);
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
