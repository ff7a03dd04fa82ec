/*
 * Writes a 2.2 catalogue as XML with a fixed element order: header, hash list, then one object
 * element per package with its child elements in list order. Domain, date and element texts are
 * escaped with escapedtext::markup; optional objects carry type="Option".
 */
#include "tools/catalog/CatalogueWriter.h"

#include "common/EscapedText.h"

namespace quillmar::catalog {

void writeCatalogue(const MadeCatalogue& catalogue, std::ostream& out) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<MacPluginInstallInfo>\n"
        << "  <version>2.2</version>\n"
        << "  <allowDomains>" << escapedtext::markup(catalogue.allowDomains) << "</allowDomains>\n"
        << "  <createDate>" << escapedtext::markup(catalogue.createDate) << "</createDate>\n"
        << "  <hashes>\n";
    // Hash texts and element names go out unescaped, so they must already be valid XML text and
    // names.
    for (const std::string& hash : catalogue.hashes) out << "    <hash>" << hash << "</hash>\n";
    out << "  </hashes>\n";
    for (const MadeObject& object : catalogue.objects) {
        out << (object.optional ? "  <object type=\"Option\">\n" : "  <object>\n");
        for (const auto& [name, value] : object.elements)
            out << "    <" << name << ">" << escapedtext::markup(value) << "</" << name << ">\n";
        out << "  </object>\n";
    }
    out << "</MacPluginInstallInfo>\n";
}

}  // namespace quillmar::catalog
