/*
 * Lists the element names read by the 2.0, 2.1 and plug-in parsers; the first-generation parser
 * keeps its own capitalised list. Lookups in the field map are exact and case-sensitive, so
 * "ObjectName" does not match g_OBJECTNAME.
 */
#pragma once
// Element names of the object elements of version "2.0" and later documents.

namespace ObjectInfo {
namespace ElementNames {

constexpr const char* g_OBJECT = "object";
constexpr const char* g_OBJECTCLSID = "objectCLSID";
// The plug-in parser reads this in place of objectCLSID to set the record's CLSID.
constexpr const char* g_OBJECTMIMETYPE = "objectMIMEType";
constexpr const char* g_OBJECTNAME = "objectName";
constexpr const char* g_DOWNLOADURL = "downloadURL";
constexpr const char* g_BACKUPURL = "backupURL";
constexpr const char* g_OBJECTVERSION = "objectVersion";
constexpr const char* g_PLATFORMMAJOR = "platformMajor";
constexpr const char* g_PLATFORMMINOR = "platformMinor";
constexpr const char* g_IEVERSION = "ieVersion";
constexpr const char* g_DESCRIPTION = "description";
constexpr const char* g_SYSTEMTYPE = "systemType";
constexpr const char* g_UNINSTALLKEY = "uninstallKey";
constexpr const char* g_DISPLAYNAME = "displayName";
constexpr const char* g_HASHCHECK = "hashCheck";
// GetEpFilesFromString splits this element's text into the record's policy-file list.
constexpr const char* g_EPFILES = "policyInfo";
constexpr const char* g_BROWSERVERSION = "browserVersion";
constexpr const char* g_BROWSERTYPE = "browserType";
constexpr const char* g_SIGNVERIFY = "signVerify";
constexpr const char* g_OBJECTHASH = "objectHash";
// Optional. When present, the plug-in parser requires a positive decimal byte count.
constexpr const char* g_OBJECTSIZE = "objectSize";

}  // namespace ElementNames
}  // namespace ObjectInfo
