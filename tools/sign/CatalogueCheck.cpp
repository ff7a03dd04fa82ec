/*
 * Runs a catalogue through the plug-in's own loader and document rule and turns the outcome into a
 * reason for people, "" meaning none. Both checks share load; notCatalogueReason asks only whether
 * a root element was read, while catalogueRefusal passes the loader's result and the current time
 * to documentRefusal.
 */
#include "tools/sign/CatalogueCheck.h"

#include <ctime>
#include <vector>

#include "common/ScopedTraceRedirect.h"
#include "objectinfo/document/CLocalObjectInfoLoader.h"
#include "objectinfo/document/DocumentAcceptance.h"

namespace quillmar::sign {

namespace {

// Loads the catalogue as the plug-in does; the loader's result.
int load(const std::string& catalogue, ObjectInfo::CDistributeInfo& header) {
    // The loader traces on standard output, which carries the signed text.
    ScopedTraceRedirect quiet(nullptr);
    std::vector<ObjectInfo::CObjectInfo*> objects;
    ObjectInfo::CLocalObjectInfoLoader loader("");
    const int loaded = loader.LoadDocument(header, objects, catalogue);
    // Only the header and the loader's result are kept; the loaded objects are released at once.
    ObjectInfo::CObjectInfo::Release(objects);
    return loaded;
}

}  // namespace

std::string notCatalogueReason(const std::string& catalogue) {
    if (catalogue.empty()) return "is empty, not a catalogue";
    // Empty input and input holding NUL bytes are refused before the loader sees them.
    if (catalogue.find('\0') != std::string::npos) return "holds binary data, not a catalogue";
    ObjectInfo::CDistributeInfo header;
    load(catalogue, header);
    // The load result is ignored here: any root element, even of a refused catalogue, counts as a
    // catalogue.
    return header.GetRootName().empty() ? "is not an XML catalogue" : "";
}

std::string catalogueRefusal(const std::string& catalogue) {
    ObjectInfo::CDistributeInfo header;
    const int loaded = load(catalogue, header);
    std::time_t expiry = 0;
    // expiry is filled in by documentRefusal and not used here.
    switch (ObjectInfo::documentRefusal(header, loaded, std::time(nullptr), expiry)) {
        case ObjectInfo::DocumentRefusal::NONE:
            return "";
        case ObjectInfo::DocumentRefusal::EXPIRY_UNREADABLE:
            return "has an expireDate that does not read as a date: the plug-in refuses it";
        case ObjectInfo::DocumentRefusal::EXPIRED:
            return "has an expireDate that has passed: the plug-in refuses it";
        case ObjectInfo::DocumentRefusal::NOT_LOADED:
            return "has no object the plug-in reads (<object> elements of a version 2.2 "
                   "catalogue)";
        case ObjectInfo::DocumentRefusal::WRONG_GENERATION:
            return "is not a version 2.2 catalogue, the only one the plug-in takes";
    }
    // Reached only for a value outside the cases above.
    return "is not a catalogue the plug-in takes";
}

}  // namespace quillmar::sign
