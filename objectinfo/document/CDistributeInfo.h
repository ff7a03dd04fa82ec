#pragma once
// The header of a distribution document: its kind (from the root element's name), its
// generation (from the "version" text), the allowed domains, the creation date and the hash
// list. A plain value owned by its holder and refilled by every Parse.
#include <string>
#include <vector>

#include "xmlparser/xmlParser.h"

namespace ObjectInfo {

constexpr const char* ROOT_TAGNAME_IE_OLD = "ActiveXInstallInfo";
constexpr const char* ROOT_TAGNAME_IE_NEW = "activeXInstallInfo";
constexpr const char* ROOT_TAGNAME_MOZILLA = "pluginInstallInfo";
constexpr const char* ROOT_TAGNAME_22_WIN = "PluginInstallInfo";
constexpr const char* ROOT_TAGNAME_22_MAC = "MacPluginInstallInfo";
constexpr const char* ROOT_TAGNAME_22_LINUX = "LinuxPluginInstallInfo";

// Version texts indexed by generation; VERSION_21 and VERSION_21_PLUGIN share "2.1".
extern const char* const g_VersionString[5];

class CDistributeInfo {
public:
    enum VERSION {
        VERSION_NORMAL = 0,
        VERSION_20 = 1,
        VERSION_21 = 2,
        VERSION_21_PLUGIN = 3,
        VERSION_22 = 4,
        VERSION_UNKNOWN = 5,
    };

    enum INFOTYPE {
        INFOTYPE_ACTIVEX = 1,
        INFOTYPE_MOZILLA = 2,
        INFOTYPE_22_WIN = 3,
        INFOTYPE_22_MAC = 4,
        INFOTYPE_22_LINUX = 5,
        INFOTYPE_UNKNOWN = 6,
    };

    CDistributeInfo();

    // False for a null root; otherwise fills every field from the document and answers true.
    bool Parse(XMLNode* root);

    VERSION GetVersion() const { return m_version; }
    void SetVersion(VERSION version) { m_version = version; }

    INFOTYPE GetInfoType() const { return m_infoType; }
    void SetInfoType(INFOTYPE infoType) { m_infoType = infoType; }

    std::string GetRootName() const { return m_rootName; }
    // Stores the name and derives the kind from it.
    void SetRootName(std::string rootName);

    std::vector<std::string> GetAllowDomains() { return m_allowDomains; }
    std::string GetAllowDomainsText() const { return m_allowDomainsText; }
    // Stores the text and the non-empty ";"-separated pieces of it.
    void SetAllowDomains(std::string allowDomains);

    std::string GetCreateDate() const { return m_createDate; }
    void SetCreateDate(std::string createDate) { m_createDate = std::move(createDate); }

    // The "expireDate" text, and whether the element is there at all: an element present but
    // empty is an unreadable date, not a missing one.
    std::string GetExpireDate() const { return m_expireDate; }
    bool HasExpireDate() const { return m_expireDateExist; }
    void SetExpireDate(std::string expireDate, bool present) {
        m_expireDate = std::move(expireDate);
        m_expireDateExist = present;
    }

    XMLNode GetHashListNode() const { return m_hashes; }
    void SetHashes(XMLNode hashes) { m_hashes = hashes; }
    bool isHashesExist() { return m_hashesExist; }

    static VERSION GetVersionFromString(const std::string& versionText,
                                        const std::string& rootName);
    // "2.1" for both 2.1 generations, "" for VERSION_NORMAL, "Unknown Version" outside 0..4.
    static std::string GetStringFromVersion(int version);
    static INFOTYPE GetInfoTypeFromRootName(const std::string& rootName);

    // Readers of the header elements under the root, used by Parse.
    std::string GetAllowDomains(XMLNode* root);
    std::string GetCreateDate(XMLNode* root);
    std::string GetInfoVersionText(XMLNode* root);
    // The "hashes" element; sets the hashes-present flag.
    XMLNode GetHashListNode(XMLNode* root);

    // 1 with the first child element of that name (any case) in found; 0 when there is none or
    // parent is null, leaving found unchanged.
    static int GetFirstNode(XMLNode* parent, const std::string& name, XMLNode& found);
    // The node's first text, or "".
    static std::string GetNodeText(XMLNode* node);

private:
    INFOTYPE m_infoType;
    VERSION m_version;
    std::string m_rootName;
    std::string m_createDate;
    std::string m_allowDomainsText;
    std::vector<std::string> m_allowDomains;
    XMLNode m_hashes;
    bool m_hashesExist;
    std::string m_expireDate;
    bool m_expireDateExist = false;
};

}  // namespace ObjectInfo
