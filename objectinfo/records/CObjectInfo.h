#pragma once
// The record of one installable object of a distribution document, base of one record class
// per document generation. Records live on the heap and are handled through CObjectInfo
// pointers; a list filled by the loader owns its records (Release destroys them), lists made
// from it by the selection operations share them.
#include <string>
#include <vector>

#include "objectinfo/document/CDistributeInfo.h"
#include "objectinfo/records/ObjectInfoTypes.h"

namespace ObjectInfo {

class CObjectInfo {
public:
    enum OTYPE {
        OTYPE_REQUIRED = 0,
        OTYPE_OPTION = 1,
    };
    // The policy modes, also reachable through the record class.
    static constexpr int MODE_IGNORE = ObjectInfo::MODE_IGNORE;
    static constexpr int MODE_MUST = ObjectInfo::MODE_MUST;
    static constexpr int MODE_CONFIRM = ObjectInfo::MODE_CONFIRM;

    CObjectInfo();
    CObjectInfo(const CObjectInfo&) = delete;
    CObjectInfo& operator=(const CObjectInfo&) = delete;

    // The display name, or the object name when there is no display name.
    virtual std::string GetDisplayName() const;
    // Never looks at the system: presence is the judge's business.
    virtual bool IsInstall();
    virtual int UnInstall();
    virtual ~CObjectInfo();

    std::string GetCheckModeText() const { return m_checkMode; }
    void SetCheckMode(std::string checkMode) { m_checkMode = std::move(checkMode); }
    // The policy of the check mode word; anything but the three exact words is MODE_MUST.
    int GetCheckMode() const;

    CDistributeInfo::VERSION GetVersion() const { return m_version; }
    void SetVersion(CDistributeInfo::VERSION version) { m_version = version; }

    // The display name field as stored (GetDisplayName may answer something else).
    std::string GetDisplayNameText() const { return m_displayName; }
    void SetDisplayName(std::string displayName) { m_displayName = std::move(displayName); }

    std::string GetObjectName() const { return m_objectName; }
    void SetObjectName(std::string objectName) { m_objectName = std::move(objectName); }

    std::string GetObjectCLSID() const { return m_objectCLSID; }
    void SetObjectCLSID(std::string objectCLSID) { m_objectCLSID = std::move(objectCLSID); }

    std::string GetObjectVersion() const { return m_objectVersion; }
    void SetObjectVersion(std::string objectVersion) { m_objectVersion = std::move(objectVersion); }

    std::string GetDownloadURL() const { return m_downloadURL; }
    void SetDownloadURL(std::string downloadURL) { m_downloadURL = std::move(downloadURL); }

    std::string GetBackupURL() const { return m_backupURL; }
    void SetBackupURL(std::string backupURL) { m_backupURL = std::move(backupURL); }

    OTYPE GetObjectType() const { return m_objectType; }
    void SetObjectType(OTYPE objectType) { m_objectType = objectType; }

    int GetPlatformMajor() const { return m_platformMajor; }
    void SetPlatformMajor(int platformMajor) { m_platformMajor = platformMajor; }

    int GetPlatformMinor() const { return m_platformMinor; }
    void SetPlatformMinor(int platformMinor) { m_platformMinor = platformMinor; }

    int GetIEVersion() const { return m_ieVersion; }
    void SetIEVersion(int ieVersion) { m_ieVersion = ieVersion; }

    std::string GetDescription() const { return m_description; }
    void SetDescription(std::string description) { m_description = std::move(description); }

    OBJECTINFO_SYSTYPE GetSystemType() const { return m_systemType; }
    void SetSystemType(std::string systemType);
    void SetSystemType(OBJECTINFO_SYSTYPE systemType) { m_systemType = systemType; }
    static OBJECTINFO_SYSTYPE GetSystemTypeFromString(std::string systemType);
    OBJECTINFO_SYSTYPE GetCurrentSystemType() { return SYSTYPE_WIN32; }

    std::string GetUninstallKey() const { return m_uninstallKey; }
    void SetUninstallKey(std::string uninstallKey) { m_uninstallKey = std::move(uninstallKey); }
    // True when the uninstall key is "none" in any case.
    bool IsUninstallDisable();

    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }

    bool IsForceInstall() const { return m_forceInstall; }
    void SetForceInstall(bool forceInstall) { m_forceInstall = forceInstall; }

    bool IsMozillaVersion() { return m_version == CDistributeInfo::VERSION_21_PLUGIN; }

    // Makes relative download and backup URLs absolute with domain; nothing when domain is "".
    static void FillCabDomain(std::string domain, std::vector<CObjectInfo*>& objects);
    // Destroys every record of the list and empties it.
    static void Release(std::vector<CObjectInfo*>& objects);

    // List operations. Those that return a new list share the records with the given list;
    // those that drop records from a list in place destroy the dropped records. The product
    // never calls them: they are defined in quillmar_objectinfo_operations, which only the tests
    // and the fuzz target link.
    // Stable: required records move ahead of optional ones.
    static void SortObject(std::vector<CObjectInfo*>& objects);
    static std::vector<CObjectInfo*> GetTypeObjects(std::vector<CObjectInfo*>& objects, OTYPE type);
    static void RemoveTypeObject(std::vector<CObjectInfo*>& objects, OTYPE type);
    static std::vector<CObjectInfo*> GetNinstallObjects(std::vector<CObjectInfo*>& objects);
    static std::vector<CObjectInfo*> GetInstalledObjects(std::vector<CObjectInfo*>& objects);
    static void RemoveInstalledObject(std::vector<CObjectInfo*>& objects);
    // Keeps the records named by the ","-separated selection ("all" first selects all; records
    // of first-generation documents are always kept) and destroys the others.
    static void MakeSelectObjectType(std::string selection, std::vector<CObjectInfo*>& objects);
    // The same choice as a new, sharing list; the given list keeps every record.
    static std::vector<CObjectInfo*> MakeSelectObjectTypeCopy(std::string selection,
                                                              std::vector<CObjectInfo*>& objects);

protected:
    // The policy of a check word: the exact words "ignore", "must", "confirm", else MODE_MUST.
    static int GetPolicyMode(const std::string& word);

private:
    std::string m_checkMode;
    CDistributeInfo::VERSION m_version;
    std::string m_displayName;
    std::string m_objectName;
    std::string m_objectCLSID;
    std::string m_objectVersion;
    std::string m_downloadURL;
    std::string m_backupURL;
    OTYPE m_objectType;
    int m_platformMajor;
    int m_platformMinor;
    int m_ieVersion;
    std::string m_description;
    OBJECTINFO_SYSTYPE m_systemType;
    std::string m_uninstallKey;
    int m_status;
    bool m_forceInstall;
};

}  // namespace ObjectInfo
