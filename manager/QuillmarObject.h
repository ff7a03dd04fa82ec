#pragma once
// The install manager of one plug-in instance: the page's configuration, the parsed distribution
// document, the objects that apply to this system, the install list and the state of the
// install run. The page reaches it through the script object; the browser drives the run
// through the stream callbacks (DownloadStart / DownloadData / DownloadComplete).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "objectinfo/document/CDistributeInfo.h"
#include "objectinfo/records/CObjectInfo.h"
#include "objectinfo/records/CObjectInfoV21Plugin.h"
#include "objectinfo/document/DocumentAcceptance.h"
#include "manager/RunRoad.h"
#include "npapi/InstanceLife.h"
#include "npapi/JsCall.h"
#include "npapi/npapi.h"
#include "npapi/pluginInfo.h"

class Judge;
class PrivilegeInstall;

class QuillmarObject {
public:
    // Which browser request of the install run is in flight.
    enum Status {
        STATUS_IDLE = 0,
        STATUS_DOWNLOAD = 1,
        STATUS_BACKUP_DOWNLOAD = 2,
        STATUS_CLIENT_INFO = 3,
        STATUS_NEXT_OBJECT = 4,
        STATUS_DOWNLOAD_REQUESTED = 5,
        STATUS_DOWNLOAD_REPORTED = 6,
    };

    // The install state of one object, kept in its record and shown to the page as a word.
    enum PluginStatus {
        PS_SUCCESS = 0,
        PS_DOWNLOAD = 1,
        PS_DOWNLOAD_FAIL = 2,
        PS_READY = 3,
        PS_WORKING = 4,
        PS_FAIL = 5,
    };

    // SetConfigure("axinfo") answers this for a signed document whose expireDate has passed or
    // does not read; the signature check's codes (COpensslHelper::VERIFY_*) stay below it.
    enum { AXINFO_EXPIRED = 500 };

    // `life` is the instance's: calls into the page and the browser unwind (InstanceGone) once
    // the browser has destroyed the instance inside them.
    explicit QuillmarObject(NPP npp, const InstanceLife* life = nullptr);
    virtual ~QuillmarObject();
    QuillmarObject(const QuillmarObject&) = delete;
    QuillmarObject& operator=(const QuillmarObject&) = delete;

    // Configuration and system queries.
    int SetConfigure(const std::string& key, const std::string& value);
    void SetDefaultDomain(std::string domain);
    std::string GetOSInfo();
    int getOsCode();
    float getPlatformMinor();
    bool isOldOpera();
    void Log(const std::string& url);
    void Download(const std::string& url);
    ObjectInfo::CObjectInfo* getCurrentObjectInfo();

    // Catalogue processing and the install list.
    // Each answers 0, or AXINFO_EXPIRED when the document was refused for its expireDate.
    int processAxInfos(const std::string& path);
    // The document exactly as its signature was checked: it is never written out and read
    // back by a name that another process could swap.
    int processVerifiedAxInfo(const std::string& document);
    int parseAxInfos(const std::string& path, ObjectInfo::CDistributeInfo& header,
                     std::vector<ObjectInfo::CObjectInfo*>& records);
    void refreshInstallStatus();
    void selectObject();
    std::vector<ObjectInfo::CObjectInfo*> getNotInstalledObjs(
        const std::vector<ObjectInfo::CObjectInfo*>& list, int type);
    int getNotInstalledCount(const std::vector<ObjectInfo::CObjectInfo*>& list, int type);
    int GetUninstalledCnt(int type);
    std::string generateInstallListJSON();
    std::string GetAxInfo();
    int Show();

    // The install run.
    void EntryPoint(const std::string& url, bool success, const std::string& fileName);
    void axDownload(std::string& url);
    void DownloadStart(const std::string& url, int size);
    void DownloadData(const std::string& url, const char* data, int length);
    void DownloadComplete(const std::string& url, bool success, const std::string& fileName);
    bool needUpdateProgress();
    // The most bytes the stream now starting may bring: the package's objectSize while a
    // package with one is downloading, the build's ceiling (QUILLMAR_MAX_DOWNLOAD) otherwise.
    int64_t DownloadLimit();
    int axInstall(std::string& file, std::string& options);
    void axPostInstall();

    // Download verification.
    bool verifyHash(std::string& path);
    bool checkHashList(std::string path);

    // Log-server reports.
    bool sendClientInfo();
    bool sendInstallLog(Status status, std::string clsid, std::string name, std::string message,
                        int code);

    const char* getPluginStateMessage(PluginStatus status);

    // Classification of one record against the browser's plug-in list, shared with the
    // catalogue tool so that both tell installed, older and missing objects apart the same way.
    // Sets the record's status (and force-install flag); returns true when an installed object
    // is to be installed again (an update or a forced install).
    static bool classifyObject(Judge& judge, ObjectInfo::CObjectInfo* object,
                               std::vector<pluginInfo>& plugins,
                               const std::vector<std::string>& forceInstall);

    // Reads the page's plug-in list; false (with the trace line) when the page gives none or
    // gives text that is not a plug-in list.
    bool readBrowserPlugins(std::vector<pluginInfo>& plugins);

private:
    // Loads a document into a header and records: from a file, or from the verified text.
    using DocumentLoad = std::function<int(ObjectInfo::CDistributeInfo& header,
                                           std::vector<ObjectInfo::CObjectInfo*>& records)>;
    int processAxInfoFrom(const DocumentLoad& load);
    // The document rule's verdict on the document just loaded, with the trace line of a refusal.
    ObjectInfo::DocumentRefusal tracedDocumentRefusal(const ObjectInfo::CDistributeInfo& header,
                                                      int loaded);
    friend class QuillmarObjectTestAccess;

    // "[A]" and true when the page calls from inside one of the plug-in's own page callbacks:
    // a catalogue or a run started there would be mixed with the work the callback is part of.
    bool refusedInsidePageCallback(const char* what);
    void resumeAfterBrowserCall() const;
    // "[A]" and true when an install run is in flight: a key that would change the catalogue
    // under it is refused until the run ends.
    bool refusedDuringRun(const std::string& key);
    // True for "", http or https addresses and addresses relative to the page; "[A]" and false
    // for another scheme.
    static bool isLogServerAddress(const std::string& key, const std::string& value);
    // True for "", an http or https address or a bare host (with a port) that a browser would
    // connect to; otherwise "[A]" and false.
    static bool isPageAddress(const std::string& value);
    void classifyAll(std::vector<pluginInfo>& plugins);
    void sendInstallList();
    // The run's state as the road reads it (RunRoad.cpp), for a request that ended so.
    RunState runState(RequestOutcome outcome);
    // Carries out one step of the road; true when the road is to be asked again at once.
    bool takeStep(const RunStep& step, const std::string& url, const std::string& fileName);
    void readClientReply(const std::string& fileName);
    void startDownload();
    void startBackupDownload();
    void endRunRefusedByBrowser();
    void continueAfterDownload(bool success, const std::string& fileName);
    void installDownloadedObject();

    NPP m_npp;
    const InstanceLife* m_life;
    PrivilegeInstall* m_privilegeInstall;
    Judge* m_judge;
    int m_status;
    std::string m_browserName;
    std::string m_browserVersion;
    std::string m_notifyData;
    std::string m_axinfoUrl;
    std::string m_clientInfoSendUrl;
    std::string m_installLogSendUrl;
    std::string m_clientSeq;
    std::string m_downloadedFile;
    int m_currentIndex;
    int m_currentStage;
    int m_totalStage;
    int m_downloadTotal;
    // Byte counts are 64-bit so that progress of downloads past 2 GiB never overflows.
    int64_t m_downloadedBytes;
    int64_t m_lastProgressBytes;
    bool m_axinfoLoaded;
    bool m_browserInfoSet;
    bool m_privilegeFailed;
    // Owns the records it points to (the records that the judge kept from the last document).
    std::vector<ObjectInfo::CObjectInfo*> m_objects;
    JsCall m_jsCall;
    std::vector<ObjectInfo::CObjectInfo*> m_installObjects;
    std::string m_selectObject;
    bool m_updated;
    std::string m_domain;
    ObjectInfo::CDistributeInfo m_distributeInfo;
    std::string m_defaultDomain;
    std::vector<std::string> m_forceInstall;
    // An install run has been started by Show and has not reached axPostInstall yet.
    bool m_runInFlight;
    // "selectobject" was given while a run was in flight: Show applies it before the next run.
    bool m_selectionForNextRun;
    // How the run's last request ended: failed (refused at once, or ended with an error), and
    // whether it was a package download.
    bool m_lastRequestFailed;
    bool m_lastRequestWasPackage;
};
