/*
 * Loads a catalogue once, in the constructor, through the same loader the install manager uses.
 * judge can run afterwards and replaces all verdicts. The report owns the record pointers and
 * hands them back through CObjectInfo::Release in the destructor, which is why copying is deleted.
 */
#include "tools/catalog/CatalogueReport.h"

#include <ctime>

#include "manager/COpensslHelper.h"
#include "objectinfo/document/CLocalObjectInfoLoader.h"
#include "objectinfo/document/DocumentAcceptance.h"
#include "objectinfo/judge/Judge.h"

namespace quillmar::catalog {

using ObjectInfo::CObjectInfo;

CatalogueReport::CatalogueReport(const std::string& path, const SignatureCheck& signature,
                                 const std::string& signedContent)
    : m_shownPath(path), m_signature(signature) {
    if (signature.signedForm) {
        // No file at all for the signed form: the content is the document, as in the manager.
        ObjectInfo::CLocalObjectInfoLoader loader("");
        m_loadResult = loader.LoadDocument(m_header, m_objects, signedContent);
    } else {
        ObjectInfo::CLocalObjectInfoLoader loader(path);
        m_loadResult = loader.Load(m_header, m_objects, "");
    }
}

CatalogueReport::~CatalogueReport() {
    CObjectInfo::Release(m_objects);
}

bool CatalogueReport::acceptedByPlugin() const {
    // A signed form whose verification failed is refused before the document itself is looked at.
    if (m_signature.signedForm && m_signature.code != COpensslHelper::VERIFY_OK) return false;
    std::time_t expiry = 0;
    return ObjectInfo::documentRefusal(m_header, m_loadResult, std::time(nullptr), expiry) ==
           ObjectInfo::DocumentRefusal::NONE;
}

void CatalogueReport::judge(const JudgedSystem& system, const std::vector<pluginInfo>* plugins) {
    const std::string systemType = system.systemType;
    // The Judge asks for the system type through a callable; the lambda returns a copy captured
    // here.
    Judge judge(system.osName, system.osVersion, system.browserName, system.browserVersion,
                [systemType] { return systemType; });
    const std::vector<CObjectInfo*> best = judge.getBestAvailableObjects(m_objects);
    // checkInstalled needs a list, so an empty one stands in when none was given; it is only
    // consulted when `plugins` is non-null.
    std::vector<pluginInfo> pluginList = plugins != nullptr ? *plugins : std::vector<pluginInfo>();

    m_verdicts.clear();
    for (CObjectInfo* object : m_objects) {
        RecordVerdict verdict;
        verdict.reason = judge.citizenshipFailure(object);
        verdict.applies = verdict.reason.empty();
        // The judge's reason is a trace line; its final newline is dropped so it fits inside one
        // output line.
        if (!verdict.reason.empty() && verdict.reason.back() == '\n') verdict.reason.pop_back();
        // A record counts as best when the very same object pointer is among those the judge kept.
        for (CObjectInfo* chosen : best) verdict.best = verdict.best || chosen == object;
        if (plugins != nullptr) verdict.installState = judge.checkInstalled(object, pluginList);
        m_verdicts.push_back(verdict);
    }
    m_system = system;
    m_judged = true;
    m_hasPluginList = plugins != nullptr;
}

}  // namespace quillmar::catalog
