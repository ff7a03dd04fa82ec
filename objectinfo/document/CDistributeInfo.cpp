/*
 * Reads the header of a distribution document from the root element and its direct children, and
 * maps between root name, document kind and generation. Parse stores the root name first, because
 * both the kind and the choice between the two 2.1 generations depend on it. It then reads the
 * allowed domains, creation date, hash list and expiry date, and finally the generation.
 */
#include "objectinfo/document/CDistributeInfo.h"

#include "common/CStringUtil.h"

namespace ObjectInfo {

// Indexed by VERSION value; index 0 is "", so an empty version text selects VERSION_NORMAL.
const char* const g_VersionString[5] = {"", "2.0", "2.1", "2.1", "2.2"};

// A header that was never parsed reads as an unknown document, so nothing mistakes it for a
// usable one.
CDistributeInfo::CDistributeInfo()
    : m_infoType(INFOTYPE_UNKNOWN), m_version(VERSION_UNKNOWN), m_hashesExist(false) {}

bool CDistributeInfo::Parse(XMLNode* root) {
    if (root == nullptr) return false;

    const char* name = root->getName();
    // A root without a name reads as "", which maps to INFOTYPE_UNKNOWN.
    std::string rootName = name != nullptr ? name : "";
    // The old ActiveX spelling is stored as the new one, so later comparisons see only the new
    // spelling; both spellings give INFOTYPE_ACTIVEX.
    if (rootName == ROOT_TAGNAME_IE_OLD) rootName = ROOT_TAGNAME_IE_NEW;
    SetRootName(rootName);

    SetAllowDomains(GetAllowDomains(root));
    SetCreateDate(GetCreateDate(root));
    SetHashes(GetHashListNode(root));
    XMLNode expireDate;
    // Presence comes from the lookup, not from the text, so an empty expireDate element still
    // counts as present.
    const bool hasExpireDate = GetFirstNode(root, "expireDate", expireDate) == 1;
    SetExpireDate(GetNodeText(&expireDate), hasExpireDate);
    // Uses the normalised root name, so an ActiveX "2.1" document becomes VERSION_21 and only a
    // "pluginInstallInfo" root gives VERSION_21_PLUGIN.
    SetVersion(GetVersionFromString(GetInfoVersionText(root), rootName));
    return true;
}

void CDistributeInfo::SetRootName(std::string rootName) {
    m_rootName = std::move(rootName);
    SetInfoType(GetInfoTypeFromRootName(m_rootName));
}

void CDistributeInfo::SetAllowDomains(std::string allowDomains) {
    m_allowDomainsText = std::move(allowDomains);
    CStringUtil::StringToken(m_allowDomainsText, ';', m_allowDomains);
    // StringToken keeps a text without separator whole, even when it is empty; an empty
    // domain is no domain.
    if (m_allowDomains.size() == 1 && m_allowDomains.front().empty()) m_allowDomains.clear();
}

CDistributeInfo::VERSION CDistributeInfo::GetVersionFromString(const std::string& versionText,
                                                               const std::string& rootName) {
    if (versionText == g_VersionString[VERSION_NORMAL]) return VERSION_NORMAL;
    if (versionText == g_VersionString[VERSION_20]) return VERSION_20;
    if (versionText == g_VersionString[VERSION_21])
        return rootName == ROOT_TAGNAME_MOZILLA ? VERSION_21_PLUGIN : VERSION_21;
    if (versionText == g_VersionString[VERSION_22]) return VERSION_22;
    return VERSION_UNKNOWN;
}

std::string CDistributeInfo::GetStringFromVersion(int version) {
    // Keeps the index inside g_VersionString; VERSION_UNKNOWN, which is 5, lies just past its end.
    if (version < VERSION_NORMAL || version > VERSION_22) return "Unknown Version";
    return g_VersionString[version];
}

CDistributeInfo::INFOTYPE CDistributeInfo::GetInfoTypeFromRootName(const std::string& rootName) {
    // The comparisons are case-sensitive: "pluginInstallInfo" is the Mozilla kind, while
    // "PluginInstallInfo" is the 2.2 Windows kind.
    if (rootName == ROOT_TAGNAME_IE_OLD || rootName == ROOT_TAGNAME_IE_NEW) return INFOTYPE_ACTIVEX;
    if (rootName == ROOT_TAGNAME_MOZILLA) return INFOTYPE_MOZILLA;
    if (rootName == ROOT_TAGNAME_22_WIN) return INFOTYPE_22_WIN;
    if (rootName == ROOT_TAGNAME_22_MAC) return INFOTYPE_22_MAC;
    if (rootName == ROOT_TAGNAME_22_LINUX) return INFOTYPE_22_LINUX;
    return INFOTYPE_UNKNOWN;
}

std::string CDistributeInfo::GetAllowDomains(XMLNode* root) {
    XMLNode node;
    GetFirstNode(root, "allowDomains", node);
    return GetNodeText(&node);
}

std::string CDistributeInfo::GetCreateDate(XMLNode* root) {
    XMLNode node;
    GetFirstNode(root, "createDate", node);
    return GetNodeText(&node);
}

std::string CDistributeInfo::GetInfoVersionText(XMLNode* root) {
    XMLNode node;
    GetFirstNode(root, "version", node);
    return GetNodeText(&node);
}

XMLNode CDistributeInfo::GetHashListNode(XMLNode* root) {
    XMLNode node;
    // Cleared first so that a second Parse of a document without "hashes" does not keep the
    // earlier answer.
    m_hashesExist = false;
    if (GetFirstNode(root, "hashes", node) == 1) m_hashesExist = true;
    return node;
}

int CDistributeInfo::GetFirstNode(XMLNode* parent, const std::string& name, XMLNode& found) {
    if (parent == nullptr) return 0;
    XMLNode child = parent->getChildNode(name.c_str());
    if (child.isEmpty()) return 0;
    // found is written only on success, so callers start from a default node and get it back
    // unchanged when the element is absent.
    found = child;
    return 1;
}

std::string CDistributeInfo::GetNodeText(XMLNode* node) {
    if (node == nullptr) return "";
    const char* text = node->getText();
    return text != nullptr ? text : "";
}

}  // namespace ObjectInfo
