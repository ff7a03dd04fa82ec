#include "tools/catalog/CatalogueWriter.h"

namespace quillmar::catalog {

std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

void writeCatalogue(const MadeCatalogue& catalogue, std::ostream& out) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<MacPluginInstallInfo>\n"
        << "  <version>2.2</version>\n"
        << "  <allowDomains>" << xmlEscaped(catalogue.allowDomains) << "</allowDomains>\n"
        << "  <createDate>" << xmlEscaped(catalogue.createDate) << "</createDate>\n"
        << "  <hashes>\n";
    for (const std::string& hash : catalogue.hashes) out << "    <hash>" << hash << "</hash>\n";
    out << "  </hashes>\n";
    for (const MadeObject& object : catalogue.objects) {
        out << (object.optional ? "  <object type=\"Option\">\n" : "  <object>\n");
        for (const auto& [name, value] : object.elements)
            out << "    <" << name << ">" << xmlEscaped(value) << "</" << name << ">\n";
        out << "  </object>\n";
    }
    out << "</MacPluginInstallInfo>\n";
}

}  // namespace quillmar::catalog
