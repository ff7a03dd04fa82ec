#pragma once
// Catalogue documents (the XML a site signs and a page hands to the plug-in) written from a
// few fields, for tests at every level: the manager's own tests and the end-to-end scenarios.
#include <string>
#include <utility>
#include <vector>

namespace quillmar::testing {

// One object element; every field is written as given (text values are escaped).
struct CatalogueEntry {
    CatalogueEntry(std::string objectName, std::string mime)
        : name(std::move(objectName)), mimeType(std::move(mime)) {}

    std::string name;
    std::string mimeType;
    std::string version = "1,0,0,2";
    std::string downloadUrl;
    std::string backupUrl;
    bool optional = false;  // type="Option"
    std::string displayName;
    std::string description;
    std::string browserType = "-1";
    std::string uninstallKey;  // written only when not ""
    std::string hashCheck = "ignore";
    std::string signVerify = "ignore";
    std::string objectHash;
    std::string objectSize;  // written only when not ""
};

// A document of `version` (its <version> text) holding `objects`, with a <hashes> list when
// `hashes` is given.
std::string catalogueXml(const std::vector<CatalogueEntry>& objects,
                         const std::string& allowDomains = "127.0.0.1;example.com",
                         const std::vector<std::string>* hashes = nullptr,
                         const std::string& version = "2.2");

// `xml` with `element` (a whole element's text) as the first child of its root.
std::string withHeaderElement(const std::string& xml, const std::string& element);

}  // namespace quillmar::testing
