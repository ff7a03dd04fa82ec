#pragma once
// What the plug-in sees in one catalogue file: the header, the records, and for a given system
// and browser the judge's verdict on each record. Loading and judging go through the same
// loader and Judge the install manager uses, so the tool and the plug-in cannot disagree.
#include <string>
#include <vector>

#include "objectinfo/document/CDistributeInfo.h"
#include "objectinfo/records/CObjectInfo.h"
#include "npapi/pluginInfo.h"
#include "tools/catalog/SignedCatalogue.h"

namespace quillmar::catalog {

// The computer and browser a catalogue is judged for.
struct JudgedSystem {
    std::string osName;
    std::string osVersion;
    std::string browserName;
    std::string browserVersion;
    std::string systemType;  // "32" or "64"
};

struct RecordVerdict {
    bool applies = false;
    std::string reason;     // the judge's trace line for a record that does not apply
    bool best = false;      // among the records the plug-in keeps
    int installState = -1;  // a Judge::InstallState; -1 without a plug-in list
};

class CatalogueReport {
public:
    // Loads the document as the install manager does: the plain file at path, or for a signed
    // one the content its signature check gave. path names the catalogue in the output.
    explicit CatalogueReport(const std::string& path,
                             const SignatureCheck& signature = SignatureCheck(),
                             const std::string& signedContent = std::string());
    ~CatalogueReport();
    CatalogueReport(const CatalogueReport&) = delete;
    CatalogueReport& operator=(const CatalogueReport&) = delete;

    // Judges every record; the install state needs the browser's plug-in list.
    void judge(const JudgedSystem& system, const std::vector<pluginInfo>* plugins);

    const std::string& path() const { return m_shownPath; }
    const SignatureCheck& signature() const { return m_signature; }
    int loadResult() const { return m_loadResult; }
    ObjectInfo::CDistributeInfo& header() { return m_header; }
    const std::vector<ObjectInfo::CObjectInfo*>& objects() const { return m_objects; }
    bool judged() const { return m_judged; }
    const JudgedSystem& system() const { return m_system; }
    bool hasPluginList() const { return m_hasPluginList; }
    const std::vector<RecordVerdict>& verdicts() const { return m_verdicts; }
    // Whether the install manager would take the document at all (a verified signature where
    // there is one, and the document rule of ObjectInfo::documentRefusal).
    bool acceptedByPlugin() const;

private:
    std::string m_shownPath;
    SignatureCheck m_signature;
    ObjectInfo::CDistributeInfo m_header;
    std::vector<ObjectInfo::CObjectInfo*> m_objects;
    int m_loadResult = 0;
    bool m_judged = false;
    bool m_hasPluginList = false;
    JudgedSystem m_system;
    std::vector<RecordVerdict> m_verdicts;
};

}  // namespace quillmar::catalog
