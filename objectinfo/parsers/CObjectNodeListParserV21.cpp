/*
 * Reads a version 2.1 object element. The 2.0 fields come through ReadObjectElement, then the
 * browser version, browser type and signature-check word come from the same field map, and the
 * record is stamped VERSION_21.
 */
#include "objectinfo/parsers/CObjectNodeListParserV21.h"

#include "objectinfo/parsers/ObjectElementFields.h"
#include "objectinfo/parsers/ObjectElementNames.h"

namespace ObjectInfo {

using namespace ElementNames;

int CObjectNodeListParserV21::GetObject(XMLNode& node, CObjectInfo* object) {
    auto* record = dynamic_cast<CObjectInfoV21*>(object);
    FieldMap fields;
    if (record == nullptr || ReadObjectElement(node, record, fields) == 0) return 0;
    ReadBrowserFields(fields, record);
    record->SetVersion(CDistributeInfo::VERSION_21);
    return 1;
}

// Shared with the plug-in parser. Missing fields become "", and an empty verify word counts as
// MODE_MUST.
void CObjectNodeListParserV21::ReadBrowserFields(const FieldMap& fields, CObjectInfoV21* object) {
    object->SetBrowserVersion(fieldText(fields, g_BROWSERVERSION));
    object->SetBrowserType(fieldText(fields, g_BROWSERTYPE));
    object->SetVerifyMode(fieldText(fields, g_SIGNVERIFY));
}

}  // namespace ObjectInfo
