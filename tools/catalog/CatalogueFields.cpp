/*
 * Turns a loaded catalogue's header, each record, the judged system and each verdict into ordered
 * name/value lists whose values are Json::Value, which the renderers print as text or as JSON.
 * Each enum is shown twice, as a word and as its integer code, so an unlisted value still shows
 * its number. A record's list starts with the fields every CObjectInfo has and grows by
 * dynamic_cast with the fields of each generation class the object turns out to be. verdictFields
 * reads verdicts(), which only CatalogueReport::judge fills, so it is meaningful only after a
 * judgement.
 */
#include "tools/catalog/CatalogueFields.h"

#include <ctime>

#include "manager/DigestText.h"
#include "objectinfo/document/ExpireDate.h"
#include "objectinfo/judge/Judge.h"
#include "objectinfo/records/CObjectInfoNormal.h"
#include "objectinfo/records/CObjectInfoV22.h"

namespace quillmar::catalog {

using ObjectInfo::CDistributeInfo;
using ObjectInfo::CObjectInfo;

namespace {

const char* kindName(CDistributeInfo::INFOTYPE kind) {
    switch (kind) {
        case CDistributeInfo::INFOTYPE_ACTIVEX:
            return "INFOTYPE_ACTIVEX";
        case CDistributeInfo::INFOTYPE_MOZILLA:
            return "INFOTYPE_MOZILLA";
        case CDistributeInfo::INFOTYPE_22_WIN:
            return "INFOTYPE_22_WIN";
        case CDistributeInfo::INFOTYPE_22_MAC:
            return "INFOTYPE_22_MAC";
        case CDistributeInfo::INFOTYPE_22_LINUX:
            return "INFOTYPE_22_LINUX";
        // Any value outside the five listed kinds reads "INFOTYPE_UNKNOWN", while the "kindCode"
        // field still carries its number.
        default:
            return "INFOTYPE_UNKNOWN";
    }
}

const char* generationName(CDistributeInfo::VERSION version) {
    switch (version) {
        case CDistributeInfo::VERSION_NORMAL:
            return "VERSION_NORMAL";
        case CDistributeInfo::VERSION_20:
            return "VERSION_20";
        case CDistributeInfo::VERSION_21:
            return "VERSION_21";
        case CDistributeInfo::VERSION_21_PLUGIN:
            return "VERSION_21_PLUGIN";
        case CDistributeInfo::VERSION_22:
            return "VERSION_22";
        default:
            return "VERSION_UNKNOWN";
    }
}

// The first cast that succeeds names the object, so where one of these classes derives from
// another listed here, the derived one has to be tested first or every object would get the base's
// name.
const char* className(CObjectInfo* object) {
    if (dynamic_cast<ObjectInfo::CObjectInfoV22*>(object)) return "CObjectInfoV22";
    if (dynamic_cast<ObjectInfo::CObjectInfoV21Plugin*>(object)) return "CObjectInfoV21Plugin";
    if (dynamic_cast<ObjectInfo::CObjectInfoV21*>(object)) return "CObjectInfoV21";
    if (dynamic_cast<ObjectInfo::CObjectInfoV20*>(object)) return "CObjectInfoV20";
    if (dynamic_cast<ObjectInfo::CObjectInfoNormal*>(object)) return "CObjectInfoNormal";
    return "CObjectInfo";
}

const char* systemTypeWord(ObjectInfo::OBJECTINFO_SYSTYPE type) {
    switch (type) {
        case ObjectInfo::SYSTYPE_ANY:
            return "any";
        case ObjectInfo::SYSTYPE_WIN32:
            return "32";
        case ObjectInfo::SYSTYPE_WOW64:
            return "wow64";
        case ObjectInfo::SYSTYPE_WIN64:
            return "64";
    }
    // The switch has no default, so any value outside the four listed falls out of it to this
    // word.
    return "unknown";
}

const char* policyWord(int mode) {
    switch (mode) {
        case ObjectInfo::MODE_IGNORE:
            return "ignore";
        case ObjectInfo::MODE_CONFIRM:
            return "confirm";
        // Every mode other than ignore and confirm, unlisted values included, reads "must".
        default:
            return "must";
    }
}

Json::Value textList(const std::vector<std::string>& texts) {
    Json::Value list(Json::arrayValue);
    for (const std::string& text : texts) list.append(text);
    return list;
}

// Each child element of the hash list: its name and its text.
Json::Value hashEntries(const XMLNode& hashes) {
    Json::Value entries(Json::arrayValue);
    const int count = hashes.nChildNode();
    for (int i = 0; i < count; ++i) {
        XMLNode entry = hashes.getChildNode(i);
        Json::Value item(Json::objectValue);
        // A missing name or text becomes "", so the JSON value is always a string.
        item["name"] = entry.getName() != nullptr ? entry.getName() : "";
        item["text"] = entry.getText() != nullptr ? entry.getText() : "";
        // The algorithm is judged from the digest text alone, not from the element name.
        item["algorithm"] = digestDisplayName(digestAlgorithmOf(item["text"].asString()));
        entries.append(item);
    }
    return entries;
}

const char* expiryWord(ObjectInfo::ExpiryState state) {
    switch (state) {
        case ObjectInfo::ExpiryState::VALID:
            return "not yet passed";
        case ObjectInfo::ExpiryState::PASSED:
            return "passed (the plug-in refuses the document, code 500)";
        case ObjectInfo::ExpiryState::UNREADABLE:
            return "unreadable (the plug-in refuses the document, code 500)";
        // Any state other than the three listed reads "none".
        default:
            return "none";
    }
}

}  // namespace

std::string installStateWord(int state) {
    switch (state) {
        case Judge::INSTALLED:
            return "installed";
        case Judge::INSTALLED_OLDER:
            return "older";
        case Judge::NOT_INSTALLED:
            return "not installed";
        // This covers -1, the value a verdict keeps when no plug-in list was given.
        default:
            return "unknown";
    }
}

Fields headerFields(CatalogueReport& report) {
    CDistributeInfo& header = report.header();
    const CDistributeInfo::VERSION generation = header.GetVersion();
    // expiryStateOf fills `expiry` from the header's date; it is only read below when the state is
    // VALID or PASSED, so "expiresAt" is "" for an unreadable or absent date.
    std::time_t expiry = 0;
    // The state is judged against the clock at the time of the call, so the same file can read
    // "not yet passed" today and "passed" later.
    const ObjectInfo::ExpiryState expiryState = ObjectInfo::expiryStateOf(
        header.HasExpireDate(), header.GetExpireDate(), std::time(nullptr), expiry);
    const bool expiryRead = expiryState == ObjectInfo::ExpiryState::VALID ||
                            expiryState == ObjectInfo::ExpiryState::PASSED;
    return {
        {"rootName", header.GetRootName()},
        {"kind", kindName(header.GetInfoType())},
        {"kindCode", static_cast<int>(header.GetInfoType())},
        {"generation", generationName(generation)},
        {"generationCode", static_cast<int>(generation)},
        {"generationText", CDistributeInfo::GetStringFromVersion(generation)},
        {"allowDomainsText", header.GetAllowDomainsText()},
        {"allowDomains", textList(header.GetAllowDomains())},
        {"createDate", header.GetCreateDate()},
        {"hashesPresent", header.isHashesExist()},
        {"hashes", hashEntries(header.GetHashListNode())},
        {"expireDate", header.GetExpireDate()},
        {"expiresAt", expiryRead ? ObjectInfo::isoUtcText(expiry) : ""},
        {"expiry", expiryWord(expiryState)},
        {"expired", expiryState == ObjectInfo::ExpiryState::PASSED ||
                        expiryState == ObjectInfo::ExpiryState::UNREADABLE},
    };
}

Fields recordFields(CObjectInfo* object) {
    Fields fields = {
        {"class", className(object)},
        {"version", generationName(object->GetVersion())},
        {"versionCode", static_cast<int>(object->GetVersion())},
        {"objectName", object->GetObjectName()},
        {"displayName", object->GetDisplayName()},
        {"displayNameField", object->GetDisplayNameText()},
        {"objectCLSID", object->GetObjectCLSID()},
        {"objectVersion", object->GetObjectVersion()},
        {"downloadURL", object->GetDownloadURL()},
        {"backupURL", object->GetBackupURL()},
        {"objectType",
         object->GetObjectType() == CObjectInfo::OTYPE_OPTION ? "option" : "required"},
        {"objectTypeCode", static_cast<int>(object->GetObjectType())},
        {"platformMajor", object->GetPlatformMajor()},
        {"platformMinor", object->GetPlatformMinor()},
        {"ieVersion", object->GetIEVersion()},
        {"description", object->GetDescription()},
        {"systemType", systemTypeWord(object->GetSystemType())},
        {"systemTypeCode", static_cast<int>(object->GetSystemType())},
        {"uninstallKey", object->GetUninstallKey()},
        {"uninstallDisabled", object->IsUninstallDisable()},
        {"status", object->GetStatus()},
        {"forceInstall", object->IsForceInstall()},
        {"checkMode", object->GetCheckModeText()},
        {"checkPolicy", policyWord(object->GetCheckMode())},
    };
    // The casts are not exclusive: each one that succeeds appends its group, so an object matching
    // several gets all of their fields, in the order V20, V21, plug-in.
    if (auto* v20 = dynamic_cast<ObjectInfo::CObjectInfoV20*>(object))
        fields.push_back({"epFiles", textList(v20->GetEpFiles())});
    if (auto* v21 = dynamic_cast<ObjectInfo::CObjectInfoV21*>(object)) {
        fields.push_back({"browserType", v21->GetBrowserType()});
        fields.push_back({"browserVersion", v21->GetBrowserVersion()});
        fields.push_back({"verifyMode", v21->GetVerifyModeText()});
        fields.push_back({"verifyPolicy", policyWord(v21->GetVerifyMode())});
    }
    if (auto* plugin = dynamic_cast<ObjectInfo::CObjectInfoV21Plugin*>(object)) {
        fields.push_back({"objectHash", plugin->GetObjectHash()});
        fields.push_back(
            {"objectHashAlgorithm", digestDisplayName(digestAlgorithmOf(plugin->GetObjectHash()))});
        // The size is stored as a 64-bit integer whatever its own type, and plainText prints it
        // through asInt64.
        fields.push_back({"objectSize", static_cast<Json::Int64>(plugin->GetObjectSize())});
    }
    return fields;
}

Fields systemFields(const JudgedSystem& system) {
    return {
        {"osName", system.osName},
        {"osVersion", system.osVersion},
        {"systemType", system.systemType},
        {"browserName", system.browserName},
        {"browserVersion", system.browserVersion},
    };
}

// `index` must be below the size of both objects() and verdicts(); the two lists line up by
// position because judge pushes one verdict per object in order.
Fields verdictFields(const CatalogueReport& report, size_t index) {
    const RecordVerdict& verdict = report.verdicts()[index];
    Fields fields = {
        {"objectName", report.objects()[index]->GetObjectName()},
        {"applies", verdict.applies},
        {"reason", verdict.reason},
        {"best", verdict.best},
    };
    // Without a plug-in list every installState is -1, so these fields are left out rather than
    // shown as "unknown".
    if (report.hasPluginList()) {
        fields.push_back({"installState", installStateWord(verdict.installState)});
        fields.push_back({"installStateCode", verdict.installState});
    }
    return fields;
}

}  // namespace quillmar::catalog
