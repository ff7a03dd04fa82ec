/*
 * Holds the defaults, the name and policy lookups, and the list-wide helpers of the record base
 * class. A new record starts as a required first-generation object with unknown version and
 * platform, check mode "must" and system type any, and the parsers then overwrite its fields.
 * FillCabDomain rewrites URLs in place, and Release destroys the records a list owns.
 */
#include "objectinfo/records/CObjectInfo.h"

#include <array>

#include "common/CLogger.h"
#include "common/CStringUtil.h"

namespace ObjectInfo {

// The IE version is left at "any" until a parser sets it.
CObjectInfo::CObjectInfo()
    : m_checkMode("must"),
      m_version(CDistributeInfo::VERSION_NORMAL),
      m_objectVersion("-1,-1,-1,-1"),
      m_objectType(OTYPE_REQUIRED),
      m_platformMajor(-1),
      m_platformMinor(-1),
      m_ieVersion(-1),
      m_systemType(SYSTYPE_ANY),
      m_status(0),
      m_forceInstall(false) {
    // "-1" is the word for any system, so this keeps the SYSTYPE_ANY of the initializer.
    SetSystemType(std::string("-1"));
}

CObjectInfo::~CObjectInfo() = default;

std::string CObjectInfo::GetDisplayName() const {
    // An empty display name falls back to the object name; for example, display "" and name
    // "Viewer" give "Viewer".
    return m_displayName.empty() ? m_objectName : m_displayName;
}

bool CObjectInfo::IsInstall() {
    return false;
}

int CObjectInfo::UnInstall() {
    return 0;
}

int CObjectInfo::GetPolicyMode(const std::string& word) {
    // Matching is exact and case-sensitive, so "Ignore" or "" gives MODE_MUST.
    static const std::array<std::string, 3> words = {"ignore", "must", "confirm"};
    static const std::array<int, 3> modes = {MODE_IGNORE, MODE_MUST, MODE_CONFIRM};
    for (size_t i = 0; i < words.size(); ++i) {
        if (word == words[i]) return modes[i];
    }
    return MODE_MUST;
}

int CObjectInfo::GetCheckMode() const {
    return GetPolicyMode(m_checkMode);
}

void CObjectInfo::SetSystemType(std::string systemType) {
    m_systemType = GetSystemTypeFromString(std::move(systemType));
}

OBJECTINFO_SYSTYPE CObjectInfo::GetSystemTypeFromString(std::string systemType) {
    if (systemType == "-1") return SYSTYPE_ANY;
    // An empty system type and any unknown word both count as WIN32; only "-1" means any.
    if (systemType == "" || systemType == "32" || systemType == "WIN32") return SYSTYPE_WIN32;
    if (systemType == "WOW64") return SYSTYPE_WOW64;
    if (systemType == "64" || systemType == "WIN64") return SYSTYPE_WIN64;
    return SYSTYPE_WIN32;
}

bool CObjectInfo::IsUninstallDisable() {
    // Compared after lowering, so "None" and "NONE" also disable uninstall.
    return CStringUtil::ToLower(m_uninstallKey) == "none";
}

void CObjectInfo::FillCabDomain(std::string domain, std::vector<CObjectInfo*>& objects) {
    if (domain.empty() || objects.empty()) return;
    for (CObjectInfo* object : objects) {
        if (object == nullptr) continue;
        // The logger's return values are unused; each URL is only logged before and after the
        // rewrite.
        int ignored = CLogger::D("FillCabDomain", "Pre = %s", object->m_downloadURL.c_str());
        object->m_downloadURL = CStringUtil::FillCabDomain(domain, object->m_downloadURL);
        ignored = CLogger::D("FillCabDomain", "Res = %s", object->m_downloadURL.c_str());
        ignored = CLogger::D("FillCabDomain", "Pre = %s", object->m_backupURL.c_str());
        object->m_backupURL = CStringUtil::FillCabDomain(domain, object->m_backupURL);
        ignored = CLogger::D("FillCabDomain", "Res = %s", object->m_backupURL.c_str());
        (void)ignored;
    }
}

void CObjectInfo::Release(std::vector<CObjectInfo*>& objects) {
    if (objects.empty()) return;
    // Call this only on the owning list, because lists made by the selection operations share
    // these same records.
    for (CObjectInfo* object : objects) delete object;
    objects.clear();
}

}  // namespace ObjectInfo
