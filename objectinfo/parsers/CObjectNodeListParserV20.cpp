/*
 * Reads version 2.0 "object" elements. GetObject checks the record's class, and ReadObjectElement
 * writes the shared fields into the record and hands back the field map, so the 2.1 and plug-in
 * parsers can read their extra fields from the same map. GetObject then stamps the record's
 * version. The policy-file list comes from one field, which GetEpFilesFromString splits.
 */
#include "objectinfo/parsers/CObjectNodeListParserV20.h"

#include "common/CStringUtil.h"
#include "objectinfo/parsers/ObjectElementFields.h"
#include "objectinfo/parsers/ObjectElementNames.h"

namespace ObjectInfo {

using namespace ElementNames;

int CObjectNodeListParserV20::GetObject(XMLNode& node, CObjectInfo* object) {
    // A record of another class, such as a CObjectInfoNormal, makes the cast null, and the element
    // is refused with 0.
    auto* record = dynamic_cast<CObjectInfoV20*>(object);
    FieldMap fields;
    if (record == nullptr || ReadObjectElement(node, record, fields) == 0) return 0;
    // Set only after a successful read, so a refused element leaves the record's version as it
    // was.
    record->SetVersion(CDistributeInfo::VERSION_20);
    return 1;
}

int CObjectNodeListParserV20::ReadObjectElement(XMLNode& node, CObjectInfoV20* object,
                                                FieldMap& fields) {
    // The name check is exact and lowercase, so a first-generation "Object" element is refused
    // before any field is written.
    if (elementName(node) != g_OBJECT) return 0;

    object->SetObjectType(static_cast<CObjectInfo::OTYPE>(GetInstallTypeAttr(node)));
    std::vector<XMLNode> children = childElements(node);
    MakeChildNodeListToNodeMap(children, fields);

    object->SetObjectCLSID(fieldText(fields, g_OBJECTCLSID));
    object->SetObjectName(fieldText(fields, g_OBJECTNAME));
    object->SetDownloadURL(fieldText(fields, g_DOWNLOADURL));
    object->SetBackupURL(fieldText(fields, g_BACKUPURL));
    object->SetObjectVersion(fieldText(fields, g_OBJECTVERSION));
    object->SetPlatformMajor(CStringUtil::ATOI(fieldText(fields, g_PLATFORMMAJOR)));
    object->SetPlatformMinor(CStringUtil::ATOI(fieldText(fields, g_PLATFORMMINOR)));
    object->SetIEVersion(CStringUtil::ATOI(fieldText(fields, g_IEVERSION)));
    object->SetDescription(fieldText(fields, g_DESCRIPTION));
    object->SetSystemType(fieldText(fields, g_SYSTEMTYPE));
    object->SetUninstallKey(fieldText(fields, g_UNINSTALLKEY));
    object->SetDisplayName(fieldText(fields, g_DISPLAYNAME));
    object->SetCheckMode(fieldText(fields, g_HASHCHECK));

    std::vector<std::string> epFiles;
    // epFiles starts empty, so the record's list holds only pieces taken from this element.
    GetEpFilesFromString(fieldText(fields, g_EPFILES), epFiles);
    object->SetEpFiles(epFiles);

    object->SetStatus(0);
    return 1;
}

int CObjectNodeListParserV20::GetInstallTypeAttr(XMLNode& element) {
    return hasOptionTypeAttribute(element) ? CObjectInfo::OTYPE_OPTION
                                           : CObjectInfo::OTYPE_REQUIRED;
}

int CObjectNodeListParserV20::MakeChildNodeListToNodeMap(std::vector<XMLNode>& nodes,
                                                         FieldMap& fields) {
    fillFieldMap(nodes, fields);
    return 1;
}

int CObjectNodeListParserV20::GetEpFilesFromString(std::string text,
                                                   std::vector<std::string>& files) {
    // An empty field adds nothing, and the record gets an empty list.
    if (text.empty()) return 1;
    CStringUtil::StringToken(text, ';', files);
    // When ";" gave fewer than two pieces, line feed is tried next and then ","; for example, with
    // "a.dat,b.dat" neither ";" nor line feed yields two pieces, so "," decides.
    if (files.size() < 2) CStringUtil::StringToken(text, '\n', files);
    if (files.size() > 1) return 1;
    CStringUtil::StringToken(text, ',', files);
    return 1;
}

}  // namespace ObjectInfo
