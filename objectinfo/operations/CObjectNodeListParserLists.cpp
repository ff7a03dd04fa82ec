// The generation-independent list operations of CObjectNodeListParser: counting and extracting
// records by name or CLSID, and matching a record to a system. The plug-in never calls them, so
// they are built into quillmar_objectinfo_operations, apart from the product's library.
#include <algorithm>

#include "objectinfo/operations/CMatchObjectFinder.h"
#include "objectinfo/parsers/CObjectNodeListParser.h"

namespace ObjectInfo {

namespace {

// Counts the non-null records whose key text equals wanted exactly; key is called once per
// non-null record, and a null never counts.
template <typename Key>
int countMatching(const std::list<CObjectInfo*>& objects, Key key, const std::string& wanted) {
    return static_cast<int>(std::count_if(objects.begin(), objects.end(), [&](CObjectInfo* o) {
        return o != nullptr && key(o) == wanted;
    }));
}

template <typename Key>
void extractMatching(std::list<CObjectInfo*>& objects, Key key, const std::string& wanted,
                     std::vector<CObjectInfo*>& extracted) {
    // Cleared first, so records from an earlier call are dropped from extracted, not merged with
    // the new ones.
    extracted.clear();
    for (auto it = objects.begin(); it != objects.end();) {
        if (*it != nullptr && key(*it) == wanted) {
            extracted.push_back(*it);
            // list::erase returns the next position and leaves the other positions valid, so the
            // loop goes on from there without skipping an element; only the pointer leaves the
            // list, and the record is not destroyed.
            it = objects.erase(it);
        } else {
            ++it;
        }
    }
}

// These are the key functions for the templates above. Each returns a copy of the record's text,
// and a null record never reaches them.
std::string nameOf(CObjectInfo* object) {
    return object->GetObjectName();
}
std::string clsidOf(CObjectInfo* object) {
    return object->GetObjectCLSID();
}

}  // namespace

// Passes straight to CMatchObjectFinder::FindMatchObject, so the result is null when no record
// fits and there is no unconditioned one.
CObjectInfo* CObjectNodeListParser::MatchObject(std::vector<CObjectInfo*>& objects,
                                                int platformMajor, int platformMinor, int ieVersion,
                                                OBJECTINFO_SYSTYPE systemType) {
    return CMatchObjectFinder::FindMatchObject(objects, platformMajor, platformMinor, ieVersion,
                                               systemType);
}

int CObjectNodeListParser::CountOfObjectByObjectName(std::string name,
                                                     std::list<CObjectInfo*>& objects) {
    return countMatching(objects, nameOf, name);
}

int CObjectNodeListParser::CountOfObjectByCLSID(std::string clsid,
                                                std::list<CObjectInfo*>& objects) {
    return countMatching(objects, clsidOf, clsid);
}

// Null entries stay in objects, and names are compared exactly.
void CObjectNodeListParser::ExtractObjectByObjectName(std::string name,
                                                      std::list<CObjectInfo*>& objects,
                                                      std::vector<CObjectInfo*>& extracted) {
    extractMatching(objects, nameOf, name, extracted);
}

void CObjectNodeListParser::ExtractObjectByCLSID(std::string clsid,
                                                 std::list<CObjectInfo*>& objects,
                                                 std::vector<CObjectInfo*>& extracted) {
    extractMatching(objects, clsidOf, clsid, extracted);
}

}  // namespace ObjectInfo
