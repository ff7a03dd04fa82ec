#include "tools/catalog/CatalogueReport.h"

#include <ctime>

#include "objectinfo/CLocalObjectInfoLoader.h"
#include "objectinfo/ExpireDate.h"
#include "objectinfo/Judge.h"
#include "tools/catalog/TraceSilencer.h"

namespace quillmar::catalog {

using ObjectInfo::CObjectInfo;

CatalogueReport::CatalogueReport(const std::string& path, const std::string& shownPath,
                                 const SignatureCheck& signature)
    : m_shownPath(shownPath), m_signature(signature) {
    ObjectInfo::CLocalObjectInfoLoader loader(path);
    m_loadResult = loader.Load(m_header, m_objects, "");
}

CatalogueReport::~CatalogueReport() {
    CObjectInfo::Release(m_objects);
}

bool CatalogueReport::acceptedByPlugin() const {
    if (m_signature.signedForm && m_signature.code != 0) return false;
    std::time_t expiry = 0;
    const ObjectInfo::ExpiryState expiryState = ObjectInfo::expiryStateOf(
        m_header.HasExpireDate(), m_header.GetExpireDate(), std::time(nullptr), expiry);
    if (expiryState == ObjectInfo::ExpiryState::PASSED ||
        expiryState == ObjectInfo::ExpiryState::UNREADABLE) {
        return false;
    }
    return m_loadResult != 0 && m_header.GetVersion() == ObjectInfo::CDistributeInfo::VERSION_22;
}

void CatalogueReport::judge(const JudgedSystem& system, const std::vector<pluginInfo>* plugins) {
    TraceSilencer silence;
    const std::string systemType = system.systemType;
    Judge judge(system.osName, system.osVersion, system.browserName, system.browserVersion,
                [systemType] { return systemType; });
    const std::vector<CObjectInfo*> best = judge.getBestAvailableObjects(m_objects);
    std::vector<pluginInfo> pluginList = plugins != nullptr ? *plugins : std::vector<pluginInfo>();

    m_verdicts.clear();
    for (CObjectInfo* object : m_objects) {
        RecordVerdict verdict;
        verdict.reason = judge.citizenshipFailure(object);
        verdict.applies = verdict.reason.empty();
        if (!verdict.reason.empty() && verdict.reason.back() == '\n') verdict.reason.pop_back();
        for (CObjectInfo* chosen : best) verdict.best = verdict.best || chosen == object;
        if (plugins != nullptr) verdict.installState = judge.checkInstalled(object, pluginList);
        m_verdicts.push_back(verdict);
    }
    m_system = system;
    m_judged = true;
    m_hasPluginList = plugins != nullptr;
}

}  // namespace quillmar::catalog
