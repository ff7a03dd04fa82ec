/*
 * Turns the end-to-end description of a catalogue into its XML. Each CatalogueObject becomes a
 * testing::CatalogueEntry, with a display name and description taken from its name. The entries go
 * to the shared support writer along with the allowed domains, the optional hash list and the
 * generation. listingDigests and listingHashes build a Catalogue whose hash list is set.
 */
#include "tests/e2e/CatalogueObject.h"

#include <cctype>

#include "tests/support/CatalogueXml.h"

namespace quillmar::e2e {

// An empty mimeType falls back to a type made from the lower-cased name, so object "A" gets
// "application/x-qm-e2e-a".
std::string CatalogueObject::mimeTypeOrDefault() const {
    if (!mimeType.empty()) return mimeType;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "application/x-qm-e2e-" + lower;
}

Catalogue listingDigests(std::vector<CatalogueObject> objects) {
    Catalogue catalogue(std::move(objects));
    // emplace makes the list present even with no objects, so the writer gets a non-null, possibly
    // empty, list rather than none.
    catalogue.hashes.emplace();
    for (const auto& object : catalogue.objects) catalogue.hashes->push_back(object.objectHash);
    return catalogue;
}

Catalogue listingHashes(std::vector<CatalogueObject> objects, std::vector<std::string> hashes) {
    Catalogue catalogue(std::move(objects));
    catalogue.hashes = std::move(hashes);
    return catalogue;
}

std::string catalogueXml(const Catalogue& catalogue) {
    std::vector<testing::CatalogueEntry> entries;
    for (const auto& object : catalogue.objects) {
        testing::CatalogueEntry entry(object.name, object.mimeTypeOrDefault());
        entry.displayName = object.name;
        entry.description = "e2e object " + object.name;
        entry.downloadUrl = object.downloadUrl;
        entry.backupUrl = object.backupUrl;
        entry.version = object.version;
        entry.optional = object.optional;
        // One check value sets both hashCheck and signVerify.
        entry.hashCheck = entry.signVerify = object.check;
        entry.objectHash = object.objectHash;
        entry.objectSize = object.objectSize;
        entries.push_back(entry);
    }
    const std::string xml = testing::catalogueXml(entries, catalogue.allowDomains,
                                                  catalogue.hashes ? &*catalogue.hashes : nullptr,
                                                  catalogue.generation);
    return catalogue.headerElement.empty()
               ? xml
               : testing::withHeaderElement(xml, catalogue.headerElement);
}

}  // namespace quillmar::e2e
