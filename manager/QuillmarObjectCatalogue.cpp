// Processing of the distribution document into the applicable objects and the install list,
// and the page's questions about them.
#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "common/Trace.h"
#include "manager/InstallListJson.h"
#include "manager/QuillmarObject.h"
#include "objectinfo/document/CLocalObjectInfoLoader.h"
#include "objectinfo/document/ExpireDate.h"
#include "objectinfo/judge/Judge.h"
#include "platform/mac/quillmarutil.h"
#include "npapi/JsCall.h"
#include "npapi/PluginInfoJson.h"

using ObjectInfo::CDistributeInfo;
using ObjectInfo::CObjectInfo;

namespace {

// Compares pointers, not contents: it tells which of the loaded records the judge kept, so that
// the rest can be deleted.
bool contains(const std::vector<CObjectInfo*>& list, const CObjectInfo* record) {
    return std::find(list.begin(), list.end(), record) != list.end();
}

}  // namespace

// The list comes from the page's script as JSON; an empty answer or a parse exception gives false,
// and both callers then leave the catalogue and the install list as they were.
bool QuillmarObject::readBrowserPlugins(std::vector<pluginInfo>& plugins) {
    std::string json = m_jsCall.pluginInfo2JSON();
    if (json.empty()) {
        trace("TODO:[A] javascript function pluginInfo2JSON fail in getplugininfo.js !\n");
        return false;
    }
    try {
        plugins = parsePluginInfoJson(json);
    } catch (const std::exception& e) {
        trace("TODO:[A] pluginInfo2JSON gave no plug-in list: %s\n", e.what());
        return false;
    }
    return true;
}

// Takes the current time itself, so the verdict follows the system clock; expiry starts at 0, goes
// to documentRefusal and is printed only for EXPIRED.
ObjectInfo::DocumentRefusal QuillmarObject::tracedDocumentRefusal(
    const ObjectInfo::CDistributeInfo& header, int loaded) {
    const std::string text = header.GetExpireDate();
    std::time_t expiry = 0;
    const ObjectInfo::DocumentRefusal refusal =
        ObjectInfo::documentRefusal(header, loaded, std::time(nullptr), expiry);
    switch (refusal) {
        case ObjectInfo::DocumentRefusal::EXPIRY_UNREADABLE:
            trace("[A] axinfo refused: expireDate \"%s\" is not an ISO 8601 date\n", text.c_str());
            break;
        case ObjectInfo::DocumentRefusal::EXPIRED:
            trace("[A] axinfo refused: it expired at %s (expireDate %s)\n",
                  ObjectInfo::isoUtcText(expiry).c_str(), text.c_str());
            break;
        case ObjectInfo::DocumentRefusal::NOT_LOADED:
            trace("TODO:[A] axinfo xml parse fail !\n");
            break;
        case ObjectInfo::DocumentRefusal::WRONG_GENERATION:
            trace("TODO:[A] wrong version axinfo xml used [%d]\n",
                  static_cast<int>(header.GetVersion()));
            break;
        case ObjectInfo::DocumentRefusal::NONE:
            break;
    }
    return refusal;
}

int QuillmarObject::processAxInfos(const std::string& path) {
    // The lambda holds path by reference and is called before processAxInfoFrom returns, while
    // path still exists.
    return processAxInfoFrom([&](CDistributeInfo& header, std::vector<CObjectInfo*>& records) {
        return parseAxInfos(path, header, records);
    });
}

int QuillmarObject::processVerifiedAxInfo(const std::string& document) {
    return processAxInfoFrom([&](CDistributeInfo& header, std::vector<CObjectInfo*>& records) {
        return ObjectInfo::CLocalObjectInfoLoader("").LoadDocument(header, records, document);
    });
}

int QuillmarObject::processAxInfoFrom(const DocumentLoad& load) {
    // The document is read into a record of its own and takes the place of the previous one
    // only once it is accepted as a whole: a refusal part-way, or a page callback that looks at
    // the catalogue meanwhile, sees the previous document's header, domain and objects intact.
    CDistributeInfo header;
    std::vector<CObjectInfo*> records;
    // Released on every way out that does not hand them over, the instance's destruction inside
    // the page's plug-in list included.
    struct Owned {
        std::vector<CObjectInfo*>& records;
        // Until records is cleared below, any return or exception frees every loaded record; after
        // the handover it has nothing left to free.
        ~Owned() { CObjectInfo::Release(records); }
    } owned{records};

    const int loaded = load(header, records);
    // Only NONE goes on. An unreadable or passed expireDate answers AXINFO_EXPIRED; a document
    // that did not load or is of another generation answers 0; in both cases the previous
    // catalogue stays in place.
    switch (tracedDocumentRefusal(header, loaded)) {
        case ObjectInfo::DocumentRefusal::NONE:
            break;
        case ObjectInfo::DocumentRefusal::EXPIRY_UNREADABLE:
        case ObjectInfo::DocumentRefusal::EXPIRED:
            // Refused as a whole, like a bad signature.
            return AXINFO_EXPIRED;
        default:
            return 0;
    }

    std::vector<pluginInfo> plugins;
    // Without a judge (no "browser" key yet) or a plug-in list, the new document is dropped while
    // 0 is still answered.
    if (m_judge == nullptr || !readBrowserPlugins(plugins)) return 0;

    // Order matters: SetDefaultDomain takes the allowed domains from m_distributeInfo, so the
    // header is copied first, and FillCabDomain then uses the m_defaultDomain it set.
    m_distributeInfo = header;
    SetDefaultDomain(m_domain);
    CObjectInfo::FillCabDomain(m_defaultDomain, records);

    // The install list points into m_objects; both are rebuilt below before anything reads them,
    // the install list with the run's counters by selectObject.
    m_installObjects.clear();
    CObjectInfo::Release(m_objects);

    // The records the judge kept move to m_objects; the others are deleted here, and clearing
    // records keeps Owned from releasing the kept ones a second time.
    m_objects = m_judge->getBestAvailableObjects(records);
    for (CObjectInfo* record : records) {
        if (!contains(m_objects, record)) delete record;
    }
    records.clear();

    // Sets each record's status from the plug-in list; this has to come before selectObject, which
    // leaves PS_SUCCESS records out of the install list.
    classifyAll(plugins);

    trace(">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>\n");
    for (CObjectInfo* object : m_objects) {
        std::string hash;
        // Only CObjectInfoV21Plugin records have a hash; the others trace an empty one.
        if (auto* plugin = dynamic_cast<ObjectInfo::CObjectInfoV21Plugin*>(object)) {
            hash = plugin->GetObjectHash();
        }
        trace("Object : [%s][%s][%s][%s]\n",
              getPluginStateMessage(static_cast<PluginStatus>(object->GetStatus())),
              object->GetObjectName().c_str(), object->GetObjectVersion().c_str(), hash.c_str());
    }
    selectObject();
    // Set last, once the objects and the install list both come from this document.
    m_axinfoLoaded = true;
    return 0;
}

int QuillmarObject::parseAxInfos(const std::string& path, CDistributeInfo& header,
                                 std::vector<CObjectInfo*>& records) {
    // Reads the file at path; the loader's result goes back unchanged for tracedDocumentRefusal to
    // judge.
    ObjectInfo::CLocalObjectInfoLoader* loader = new ObjectInfo::CLocalObjectInfoLoader(path);
    int result = loader->Load(header, records, "");
    delete loader;
    return result;
}

bool QuillmarObject::classifyObject(Judge& judge, CObjectInfo* object,
                                    std::vector<pluginInfo>& plugins,
                                    const std::vector<std::string>& forceInstall) {
    const std::string name = object->GetObjectName();
    // checkInstalled 0 reads as installed: a name in forceInstall (an exact, case-sensitive match)
    // makes it PS_READY and forced, otherwise PS_SUCCESS with the flag cleared. 1 reads as an
    // older copy: PS_READY and an update, with the force flag left as it was. Anything else is
    // missing: PS_READY but not an update. For example, with forceInstall {"A"} and "A" installed,
    // the result is PS_READY, forced, true.
    switch (judge.checkInstalled(object, plugins)) {
        case 0:
            if (std::find(forceInstall.begin(), forceInstall.end(), name) != forceInstall.end()) {
                trace("plugin force install:%s\n", name.c_str());
                object->SetStatus(PS_READY);
                object->SetForceInstall(true);
                return true;
            }
            trace("plugin installed:%s\n", name.c_str());
            object->SetStatus(PS_SUCCESS);
            object->SetForceInstall(false);
            return false;
        case 1:
            trace("plugin updated:%s\n", name.c_str());
            object->SetStatus(PS_READY);
            return true;
        default:
            trace("plugin not installed:%s\n", name.c_str());
            object->SetStatus(PS_READY);
            return false;
    }
}

void QuillmarObject::classifyAll(std::vector<pluginInfo>& plugins) {
    // m_updated only ever goes to true here; a later pass that finds no update does not clear it.
    for (CObjectInfo* object : m_objects) {
        if (classifyObject(*m_judge, object, plugins, m_forceInstall)) m_updated = true;
    }
}

// With no judge or no plug-in list nothing changes; otherwise the statuses are refreshed, and
// selectObject rebuilds the list and restarts the counters.
void QuillmarObject::refreshInstallStatus() {
    std::vector<pluginInfo> plugins;
    if (m_judge == nullptr || !readBrowserPlugins(plugins)) return;
    classifyAll(plugins);
    selectObject();
}

void QuillmarObject::selectObject() {
    trace("selectObject:%s\n", m_selectObject.c_str());
    std::vector<CObjectInfo*> chosen;
    // Three kinds of selection: "all" takes every applicable object, "" only the required ones,
    // and any other text a comma-separated list of names, split by tokenize and matched exactly.
    if (m_selectObject == "all") {
        chosen = m_objects;
    } else if (m_selectObject.empty()) {
        for (CObjectInfo* object : m_objects) {
            if (object->GetObjectType() == CObjectInfo::OTYPE_REQUIRED) chosen.push_back(object);
        }
    } else {
        std::vector<std::string> pieces;
        quillmarutil::tokenize(pieces, m_selectObject, ",", true, true);
        // The loop runs over m_objects, so the chosen order is the catalogue's and not the page's:
        // "B,A" still lists A first if A comes first there; an empty name never matches, even when
        // the text holds an empty piece.
        for (CObjectInfo* object : m_objects) {
            const std::string name = object->GetObjectName();
            if (!name.empty() && std::find(pieces.begin(), pieces.end(), name) != pieces.end()) {
                chosen.push_back(object);
            }
        }
    }
    // Type -1 keeps every type, so only the records already in PS_SUCCESS leave the list.
    m_installObjects = getNotInstalledObjs(chosen, -1);
    // The one place where a run's counters start again: every new install list, from a new
    // document, a new selection or Show's fresh look at the browser's plug-ins, is run from
    // its first object.
    m_totalStage = static_cast<int>(m_installObjects.size());
    trace("[%d] of ax will be downloaded and installed\n", m_totalStage);
    // A privilege refusal in an earlier list does not carry over to this one; the index starts at
    // 0, and the stage, counted from one, starts at 1.
    m_privilegeFailed = false;
    m_currentIndex = 0;
    m_currentStage = 1;
}

std::vector<CObjectInfo*> QuillmarObject::getNotInstalledObjs(const std::vector<CObjectInfo*>& list,
                                                              int type) {
    trace("=====>object size:%d, type:%d\n", static_cast<int>(list.size()), type);
    std::vector<CObjectInfo*> kept;
    for (CObjectInfo* object : list) {
        const int objectType = static_cast<int>(object->GetObjectType());
        trace("=====>object:%s, status:%d, type:%d\n", object->GetObjectName().c_str(),
              object->GetStatus(), objectType);
        // Type -1 means any type; every status except PS_SUCCESS counts as not installed, PS_FAIL
        // and PS_DOWNLOAD_FAIL included.
        if (type != -1 && type != objectType) continue;
        if (object->GetStatus() != PS_SUCCESS) kept.push_back(object);
    }
    return kept;
}

int QuillmarObject::getNotInstalledCount(const std::vector<CObjectInfo*>& list, int type) {
    return static_cast<int>(getNotInstalledObjs(list, type).size());
}

int QuillmarObject::GetUninstalledCnt(int type) {
    trace("#####GetUninstalledCnt\n");
    // Answers -1 until a document is loaded and the "browser" key has been given; the count covers
    // every applicable object, not just the selection.
    if (!m_axinfoLoaded || !m_browserInfoSet) {
        trace("Not ready to GetUninstalledCnt\n");
        return -1;
    }
    return getNotInstalledCount(m_objects, type);
}

std::string QuillmarObject::generateInstallListJSON() {
    std::vector<InstallListEntry> entries;
    // Entries follow the install list's order; a status outside PluginStatus gives an empty word.
    for (CObjectInfo* object : m_installObjects) {
        entries.push_back({object->GetDisplayName(), object->GetObjectName(),
                           object->GetDescription(),
                           getPluginStateMessage(static_cast<PluginStatus>(object->GetStatus()))});
    }
    return renderInstallList(entries);
}

std::string QuillmarObject::GetAxInfo() {
    trace("#####GetAxInfo\n");
    Json::Value objects(Json::arrayValue);
    for (CObjectInfo* object : m_objects) {
        Json::Value item(Json::objectValue);
        std::string browserType, browserVersion;
        // Browser type and version stay empty for records that are not CObjectInfoV21.
        if (auto* v21 = dynamic_cast<ObjectInfo::CObjectInfoV21*>(object)) {
            browserType = v21->GetBrowserType();
            browserVersion = v21->GetBrowserVersion();
        }
        item["backupurl"] = object->GetBackupURL();
        item["browsertype"] = browserType;
        item["browserversion"] = browserVersion;
        item["description"] = object->GetDescription();
        item["displayname"] = object->GetDisplayName();
        item["downloadurl"] = object->GetDownloadURL();
        // installstate is a JSON boolean, true only for PS_SUCCESS, while forceinstall below is
        // the text "true" or "false".
        item["installstate"] = object->GetStatus() == PS_SUCCESS;
        item["objectclsid"] = object->GetObjectCLSID();
        item["objectname"] = object->GetObjectName();
        item["objecttype"] = static_cast<int>(object->GetObjectType());
        item["objectversion"] = object->GetObjectVersion();
        item["systemtype"] = static_cast<int>(object->GetSystemType());
        item["version"] = static_cast<int>(object->GetVersion());
        item["forceinstall"] = object->IsForceInstall() ? "true" : "false";
        item["hashcheck"] = object->GetCheckMode();
        objects.append(item);
    }
    Json::StyledWriter writer;
    return writer.write(objects);
}

int QuillmarObject::Show() {
    trace("#####Show\n");
    if (refusedInsidePageCallback("Show")) return -1;
    if (m_runInFlight) {
        // A second run would share the one request slot with the first and corrupt both.
        trace("[A] Show called while an install run is in flight; ignored\n");
        return -1;
    }
    // A selection given during the previous run is applied now, before m_totalStage is read.
    if (m_selectionForNextRun) {
        m_selectionForNextRun = false;
        selectObject();
    }
    // Judged on the list as it stands before the readiness check and the refresh below, so a page
    // that is not ready yet can still be told the run is complete.
    if (m_totalStage == 0) {
        m_jsCall.QM_setInstallMessage("Completed...");
        m_jsCall.QM_complete();
    }
    if (!m_axinfoLoaded || !m_browserInfoSet) {
        trace("Not ready to Show\n");
        return -1;
    }
    // Reclassifies against the browser's current plug-ins, which rebuilds the install list and
    // restarts the counters, so a run starts from the first object not yet installed.
    refreshInstallStatus();
    const std::string installList = generateInstallListJSON();
    trace("generateInstallListJSON:%s\n", installList.c_str());
    // Only a non-empty list starts a run: the page gets the list first, and the client-info report
    // is sent after it.
    if (m_totalStage > 0) {
        m_jsCall.QM_setInstallList(installList);
        // Marked before the report goes out: a refused request completes inside this call.
        m_runInFlight = true;
        sendClientInfo();
    }
    return 0;
}
