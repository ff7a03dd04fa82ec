// The list operations of CObjectInfo: sorting, filtering by type and install state, and the
// selection by object names. Operations returning a new list share the records; operations
// dropping records from a list in place destroy what they drop. The plug-in never calls them, so
// they are built into quillmar_objectinfo_operations, apart from the product's library.
#include <algorithm>

#include "common/CStringUtil.h"
#include "objectinfo/records/CObjectInfo.h"

namespace ObjectInfo {

namespace {

// Keeps the records for which keep() holds, in order, and destroys the others.
template <typename Keep>
void keepInPlace(std::vector<CObjectInfo*>& objects, Keep keep) {
    std::vector<CObjectInfo*> kept;
    for (CObjectInfo* object : objects) {
        if (object != nullptr && keep(object)) {
            kept.push_back(object);
        } else {
            delete object;
        }
    }
    objects.swap(kept);
}

template <typename Keep>
std::vector<CObjectInfo*> sharedCopy(const std::vector<CObjectInfo*>& objects, Keep keep) {
    std::vector<CObjectInfo*> chosen;
    for (CObjectInfo* object : objects) {
        if (object != nullptr && keep(object)) chosen.push_back(object);
    }
    return chosen;
}

// Whether the selection pieces choose the record; a chosen record becomes required.
// First-generation records are always chosen and keep their type.
bool selectRecord(const std::vector<std::string>& pieces, CObjectInfo* object) {
    if (object->GetVersion() == CDistributeInfo::VERSION_NORMAL) return true;
    bool chosen = pieces.front() == "all" ||
                  std::find(pieces.begin(), pieces.end(), object->GetObjectName()) != pieces.end();
    if (chosen) object->SetObjectType(CObjectInfo::OTYPE_REQUIRED);
    return chosen;
}

std::vector<std::string> selectionPieces(const std::string& selection) {
    std::vector<std::string> pieces;
    if (selection.empty()) return pieces;
    CStringUtil::StringToken(selection, ',', pieces);
    return pieces;
}

}  // namespace

void CObjectInfo::SortObject(std::vector<CObjectInfo*>& objects) {
    if (objects.size() < 2) return;
    for (size_t pass = 0; pass < objects.size(); ++pass) {
        for (size_t i = 0; i + 1 < objects.size(); ++i) {
            CObjectInfo* here = objects[i];
            CObjectInfo* next = objects[i + 1];
            if (here != nullptr && next != nullptr && here->GetObjectType() == OTYPE_OPTION &&
                next->GetObjectType() == OTYPE_REQUIRED) {
                std::swap(objects[i], objects[i + 1]);
            }
        }
    }
}

std::vector<CObjectInfo*> CObjectInfo::GetTypeObjects(std::vector<CObjectInfo*>& objects,
                                                      OTYPE type) {
    return sharedCopy(objects, [type](CObjectInfo* o) { return o->GetObjectType() == type; });
}

void CObjectInfo::RemoveTypeObject(std::vector<CObjectInfo*>& objects, OTYPE type) {
    keepInPlace(objects, [type](CObjectInfo* o) { return o->GetObjectType() != type; });
}

std::vector<CObjectInfo*> CObjectInfo::GetNinstallObjects(std::vector<CObjectInfo*>& objects) {
    return sharedCopy(objects, [](CObjectInfo* o) { return !o->IsInstall(); });
}

std::vector<CObjectInfo*> CObjectInfo::GetInstalledObjects(std::vector<CObjectInfo*>& objects) {
    return sharedCopy(objects, [](CObjectInfo* o) { return o->IsInstall(); });
}

void CObjectInfo::RemoveInstalledObject(std::vector<CObjectInfo*>& objects) {
    keepInPlace(objects, [](CObjectInfo* o) { return !o->IsInstall(); });
}

void CObjectInfo::MakeSelectObjectType(std::string selection, std::vector<CObjectInfo*>& objects) {
    const std::vector<std::string> pieces = selectionPieces(selection);
    if (pieces.empty()) {
        Release(objects);
        return;
    }
    keepInPlace(objects, [&pieces](CObjectInfo* o) { return selectRecord(pieces, o); });
}

std::vector<CObjectInfo*> CObjectInfo::MakeSelectObjectTypeCopy(
    std::string selection, std::vector<CObjectInfo*>& objects) {
    const std::vector<std::string> pieces = selectionPieces(selection);
    if (pieces.empty()) return {};
    return sharedCopy(objects, [&pieces](CObjectInfo* o) { return selectRecord(pieces, o); });
}

}  // namespace ObjectInfo
