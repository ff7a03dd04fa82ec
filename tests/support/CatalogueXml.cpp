/*
 * Writes catalogue XML text from CatalogueEntry values. The header holds the version, allowDomains
 * and a fixed createDate, then an optional hashes list, then one object element per entry, in the
 * order given. Each child element is built by element, which escapes its text. withHeaderElement
 * works on that output afterwards, splicing extra element text in right after the root's opening
 * line.
 */
#include "tests/support/CatalogueXml.h"

#include "common/EscapedText.h"

namespace quillmar::testing {
namespace {

// Only the text is escaped through escapedtext::markup; the element name is written raw, which is
// fine because every caller passes a literal tag.
std::string element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + escapedtext::markup(text) + "</" + name + ">";
}

}  // namespace

std::string catalogueXml(const std::vector<CatalogueEntry>& objects,
                         const std::string& allowDomains, const std::vector<std::string>* hashes,
                         const std::string& version) {
    // The root's opening tag is followed by exactly one newline; withHeaderElement searches for
    // "<MacPluginInstallInfo>\n" and finds nothing if this form changes.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MacPluginInstallInfo>\n";
    xml += element("version", version) + "\n" + element("allowDomains", allowDomains) + "\n" +
           element("createDate", "2026-12-12") + "\n";
    // A null pointer omits the element altogether, while an empty vector still writes an empty
    // "<hashes></hashes>".
    if (hashes != nullptr) {
        xml += "<hashes>";
        for (const std::string& hash : *hashes) xml += element("hash", hash);
        xml += "</hashes>\n";
    }
    for (const CatalogueEntry& o : objects) {
        xml += o.optional ? "<object type=\"Option\">" : "<object>";
        // Every field here is written even when empty, so an empty downloadUrl gives
        // "<downloadURL></downloadURL>". The platform, system type and browser version are fixed
        // at "-1".
        xml += element("objectMIMEType", o.mimeType) + element("objectName", o.name) +
               element("displayName", o.displayName) + element("description", o.description) +
               element("downloadURL", o.downloadUrl) + element("backupURL", o.backupUrl) +
               element("objectVersion", o.version) + element("platformMajor", "-1") +
               element("platformMinor", "-1") + element("systemType", "-1") +
               element("browserType", o.browserType) + element("browserVersion", "-1");
        // uninstallKey and objectSize are the only fields left out entirely when empty.
        if (!o.uninstallKey.empty()) xml += element("uninstallKey", o.uninstallKey);
        xml += element("hashCheck", o.hashCheck) + element("signVerify", o.signVerify) +
               element("objectHash", o.objectHash);
        if (!o.objectSize.empty()) xml += element("objectSize", o.objectSize);
        xml += "</object>\n";
    }
    return xml + "</MacPluginInstallInfo>\n";
}

std::string withHeaderElement(const std::string& xml, const std::string& element) {
    const std::string root = "<MacPluginInstallInfo>\n";
    const size_t at = xml.find(root);
    // Only the first occurrence of the root line counts. Without one, the text comes back
    // unchanged; with one, the element plus a newline goes before version, making it the first
    // child.
    if (at == std::string::npos) return xml;
    return xml.substr(0, at + root.size()) + element + "\n" + xml.substr(at + root.size());
}

}  // namespace quillmar::testing
