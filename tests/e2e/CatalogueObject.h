#pragma once
// The catalogues the end-to-end scenarios sign: objects that apply to every Mac and browser,
// written as a generation 2.2 document unless a scenario asks for another.
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace quillmar::e2e {

// One object element.
struct CatalogueObject {
    std::string name;
    // "" gives "application/x-qm-e2e-<name in lower case>".
    std::string mimeType;
    std::string version = "1,0,0,0";
    // Written as given: a relative address is completed by the plug-in from the page's domain.
    std::string downloadUrl;
    std::string backupUrl;
    std::string check = "must";  // hashCheck and signVerify
    std::string objectHash;      // SHA-1 (or SHA-256) in hexadecimal
    std::string objectSize;      // written only when not ""
    bool optional = false;       // type="Option"

    std::string mimeTypeOrDefault() const;
};

struct Catalogue {
    // Not explicit: a catalogue is most often just its objects.
    Catalogue(std::vector<CatalogueObject> catalogueObjects = {})
        : objects(std::move(catalogueObjects)) {}

    std::vector<CatalogueObject> objects;
    // The document's <hashes> list; none when not set.
    std::optional<std::vector<std::string>> hashes;
    std::string generation = "2.2";  // the <version> text
    // A whole element put first in the document ("<expireDate>...</expireDate>").
    std::string headerElement;
    std::string allowDomains = "127.0.0.1;localhost";
};

// A catalogue whose hash list holds every object's digest, as a careful site writes it.
Catalogue listingDigests(std::vector<CatalogueObject> objects);

// A catalogue whose hash list is `hashes`, whatever the objects' own digests.
Catalogue listingHashes(std::vector<CatalogueObject> objects, std::vector<std::string> hashes);

// The catalogue's XML.
std::string catalogueXml(const Catalogue& catalogue);

}  // namespace quillmar::e2e
