/*
 * Turns one first-generation "Object" element into a record. The element's children become a
 * name-to-text map, each known field is copied onto the record, and the numeric fields go through
 * CStringUtil::ATOI. Element names here start with capitals, unlike the names the later
 * generations read.
 */
#include "objectinfo/parsers/CObjectNodeListParserNormal.h"

#include "common/CStringUtil.h"
#include "objectinfo/parsers/ObjectElementFields.h"

namespace ObjectInfo {

namespace {
// First-generation element names; the later generations spell some of them differently.
constexpr const char* g_OBJECT = "Object";
constexpr const char* g_CLSID = "CLSID";
constexpr const char* g_NAME = "Name";
constexpr const char* g_URL = "URL";
constexpr const char* g_URL2 = "URL2";
constexpr const char* g_VERSION = "Version";
constexpr const char* g_PLATFORMMAJOR = "PlatformMajor";
constexpr const char* g_PLATFORMMINOR = "PlatformMinor";
constexpr const char* g_EXPLORER = "Explorer";
constexpr const char* g_DESCRIPTION = "Description";
constexpr const char* g_OSTYPE = "OsType";
constexpr const char* g_UNINSTALLCMD = "UninstallCmd";
constexpr const char* g_HASHCHECK = "hashCheck";
}  // namespace

// The document version and the display name stay as the record was made.
int CObjectNodeListParserNormal::GetObject(XMLNode& node, CObjectInfo* object) {
    // Returns 0 without touching the record when the record is null or the name differs; the match
    // is exact, so a lowercase "object" is refused.
    if (object == nullptr || elementName(node) != g_OBJECT) return 0;

    // Only a type attribute of exactly "Option" makes the object optional; a missing or different
    // value makes it required.
    object->SetObjectType(hasOptionTypeAttribute(node) ? CObjectInfo::OTYPE_OPTION
                                                       : CObjectInfo::OTYPE_REQUIRED);
    FieldMap fields;
    fillFieldMap(childElements(node), fields);

    // A missing child reads as "" and still overwrites the constructor default; for example, with
    // no Version child the record's "-1,-1,-1,-1" becomes "".
    object->SetObjectCLSID(fieldText(fields, g_CLSID));
    object->SetObjectName(fieldText(fields, g_NAME));
    object->SetDownloadURL(fieldText(fields, g_URL));
    object->SetBackupURL(fieldText(fields, g_URL2));
    object->SetObjectVersion(fieldText(fields, g_VERSION));
    object->SetPlatformMajor(CStringUtil::ATOI(fieldText(fields, g_PLATFORMMAJOR)));
    object->SetPlatformMinor(CStringUtil::ATOI(fieldText(fields, g_PLATFORMMINOR)));
    object->SetIEVersion(CStringUtil::ATOI(fieldText(fields, g_EXPLORER)));
    object->SetDescription(fieldText(fields, g_DESCRIPTION));
    object->SetSystemType(fieldText(fields, g_OSTYPE));
    object->SetUninstallKey(fieldText(fields, g_UNINSTALLCMD));
    object->SetCheckMode(fieldText(fields, g_HASHCHECK));
    // Every accepted record leaves here with status 0.
    object->SetStatus(0);
    return 1;
}

}  // namespace ObjectInfo
