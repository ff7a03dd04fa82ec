/*
 * Fills a 2.1-generation plug-in record from one "Object" element, answers every browser-version
 * check with yes and offers no preferred Mozilla object.
 */
#include "objectinfo/CObjectNodeListParserV21Plugin.h"

#include "objectinfo/ObjectElementFields.h"
#include "objectinfo/ObjectElementNames.h"

namespace ObjectInfo {

using namespace ElementNames;

int CObjectNodeListParserV21Plugin::GetObject(XMLNode& node, CObjectInfo* object) {
    // A record of another type yields 0 before any field is read.
    auto* record = dynamic_cast<CObjectInfoV21Plugin*>(object);
    FieldMap fields;
    if (record == nullptr || ReadObjectElement(node, record, fields) == 0) return 0;
    // The record's CLSID field receives the MIME type text, and its IE version is set to -1.
    record->SetObjectCLSID(fieldText(fields, g_OBJECTMIMETYPE));
    record->SetIEVersion(-1);
    ReadBrowserFields(fields, record);
    record->SetObjectHash(fieldText(fields, g_OBJECTHASH));
    record->SetVersion(CDistributeInfo::VERSION_21_PLUGIN);
    return 1;
}

bool CObjectNodeListParserV21Plugin::IsSupportBrowserVersion(std::string, std::string) {
    return true;
}

CObjectInfo* CObjectNodeListParserV21Plugin::GetMozilla(std::vector<CObjectInfo*>) {
    return nullptr;
}

}  // namespace ObjectInfo
