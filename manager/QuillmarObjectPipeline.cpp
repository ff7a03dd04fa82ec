// The install run: a chain of browser requests with exactly one in flight. Every request ends
// in DownloadComplete, and EntryPoint carries out what the run's road (RunRoad.cpp) names as
// the next step.
#include <climits>
#include <cstdio>
#include <string>

#include "common/CStringUtil.h"
#include "common/Logger.h"
#include "common/Trace.h"
#include "common/Url.h"
#include "common/urlutil.h"
#include "manager/ProgressReportClock.h"
#include "manager/QuillmarObject.h"
#include "platform/services/Gestalt.h"
#include "platform/mac/PrivilegeInstall.h"
#include "platform/mac/quillmarutil.h"
#include "npapi/npapi.h"
#include "quillmar_config.h"

using ObjectInfo::CObjectInfo;

namespace {

// Result messages for the install reports; sendInstallLog passes them on, and installReportQuery
// sends them in base64 next to the numeric result code.
const char* const kDownloadRequested = "다운로드 요청";
const char* const kDownloadSucceeded = "다운로드 성공";
const char* const kDownloadFailed = "다운로드 실패";
const char* const kInstallSucceeded = "설치성공";
const char* const kVerificationFailed = "서명 검증 오류";
const char* const kInstallFailed = "설치실패";

// Reads one key from the log server's reply, which readClientReply treats as query-style text such
// as "result=true&clientSeq=...".
std::string queryValue(std::string text, std::string key) {
    return CStringUtil::GetVauleFromQueryStyleString(text, key);
}

}  // namespace

// The whole list goes to the page after each status change, not just the object that changed.
void QuillmarObject::sendInstallList() {
    m_jsCall.QM_setInstallList(generateInstallListJSON());
}

void QuillmarObject::DownloadComplete(const std::string& url, bool success,
                                      const std::string& fileName) {
    // Kept for the next request: if the browser then refuses a request at once, refusedStep reads
    // this as previousFailed to tell a page that is going away from one bad address.
    m_lastRequestFailed = !success;
    if (success) {
        // Set for every successful request, log reports included, not only for package downloads.
        m_jsCall.QM_setInstallProgress(100);
        trace("DownloadComplete Succeed:\n url:%s\n filename:%s\n", url.c_str(), fileName.c_str());
    } else {
        trace("DownloadComplete Fail:\n url:%s\n", url.c_str());
    }
    Trace::flush();
    EntryPoint(url, success, fileName);
}

// The outcome stays fixed for the whole call. Only READ_CLIENT_REPLY and CHOOSE_NEXT_OBJECT return
// true. For example, a client-information reply gives READ_CLIENT_REPLY, then the second pass
// chooses an object and sends its report, which ends the loop.
void QuillmarObject::EntryPoint(const std::string& url, bool success, const std::string& fileName) {
    const RequestOutcome outcome = success ? RequestOutcome::SUCCEEDED : RequestOutcome::FAILED;
    bool again = true;
    while (again) {
        trace("EntryPoint idx=%d:status=%d:totalstage=%d:url=%s:success=%d:%s, \n", m_currentIndex,
              m_status, m_totalStage, url.c_str(), success ? 1 : 0, fileName.c_str());
        // runState is rebuilt on every pass, so the m_status a step has just set decides the next
        // choice.
        again = takeStep(nextStep(runState(outcome)), url, fileName);
    }
}

RunState QuillmarObject::runState(RequestOutcome outcome) {
    RunState state;
    state.status = m_status;
    state.outcome = outcome;
    state.previousFailed = m_lastRequestFailed;
    state.previousWasPackage = m_lastRequestWasPackage;
    CObjectInfo* current = getCurrentObjectInfo();
    state.hasCurrentObject = current != nullptr;
    // True once startDownload's increment has passed m_totalStage; no other shown step moves the
    // counter.
    state.stagesDone = m_currentStage > m_totalStage;
    state.privilegeFailed = m_privilegeFailed;
    const int size = static_cast<int>(m_installObjects.size());
    // The scan starts at the current position, so objects before it are never revisited. Objects
    // that left PS_READY are skipped. If none is found, ready equals size, and chooseNextObject
    // moves the position there.
    int ready = m_currentIndex;
    while (ready < size && m_installObjects[ready]->GetStatus() != PS_READY) ++ready;
    state.readyIndex = ready;
    state.readyFound = ready < size;
    // continueAfterDownload sets m_downloadedFile on success and clears it on failure, so this
    // tells whether the download just reported saved a package.
    state.packageSaved = !m_downloadedFile.empty();
    if (current != nullptr) {
        const std::string backupUrl = current->GetBackupURL();
        // A backup equal to the primary address is not usable, so a failed address is not fetched
        // a second time.
        state.backupUsable = !backupUrl.empty() && backupUrl != current->GetDownloadURL();
    }
    return state;
}

bool QuillmarObject::takeStep(const RunStep& step, const std::string& url,
                              const std::string& fileName) {
    // A negative moveTo leaves the position alone; only the object choice moves it, to the ready
    // object or to the end.
    if (step.moveTo >= 0) m_currentIndex = step.moveTo;
    switch (step.action) {
        case RunAction::READ_CLIENT_REPLY:
            readClientReply(fileName);
            m_status = STATUS_NEXT_OBJECT;
            return true;
        case RunAction::CHOOSE_NEXT_OBJECT:
            m_status = STATUS_NEXT_OBJECT;
            return true;
        case RunAction::REPORT_DOWNLOAD_REQUEST: {
            // Not null: the road picks this step only when readyFound. sendInstallLog sets
            // STATUS_DOWNLOAD_REQUESTED, and that report's completion starts the download.
            CObjectInfo* next = getCurrentObjectInfo();
            sendInstallLog(STATUS_DOWNLOAD_REQUESTED, next->GetObjectCLSID(), next->GetObjectName(),
                           kDownloadRequested, 2);
            return false;
        }
        case RunAction::START_DOWNLOAD:
            startDownload();
            return false;
        case RunAction::REPORT_DOWNLOAD_SUCCEEDED:
            continueAfterDownload(true, fileName);
            return false;
        case RunAction::REPORT_DOWNLOAD_FAILED:
            continueAfterDownload(false, fileName);
            return false;
        case RunAction::START_BACKUP_DOWNLOAD:
            startBackupDownload();
            return false;
        case RunAction::INSTALL:
            installDownloadedObject();
            return false;
        case RunAction::END_RUN:
            axPostInstall();
            return false;
        case RunAction::END_RUN_OBJECT_GONE:
            // The page replaced the install list under the run. End the run so that the page
            // still learns that it is over.
            trace("[A] no current object in status %d; ending the install run\n", m_status);
            axPostInstall();
            return false;
        case RunAction::END_RUN_REFUSED:
            endRunRefusedByBrowser();
            return false;
        case RunAction::COMPLETE_AS_FAILED:
            // Re-enters the run with a failed outcome in the same m_status, so the failure row for
            // that request applies. It also sets m_lastRequestFailed for the next refusal.
            DownloadComplete(url, false, "");
            return false;
        case RunAction::IGNORE_UNKNOWN_STATUS:
            trace("[A]:m_status has wrong mode %d\n it is NOT possible !!", m_status);
            return false;
    }
    return false;
}

void QuillmarObject::readClientReply(const std::string& fileName) {
    // The run goes on to the objects even if the server reports an error; m_clientSeq then keeps
    // its earlier value.
    const std::string reply = quillmarutil::readFile(fileName);
    if (queryValue(reply, "result") == "true") {
        m_clientSeq = queryValue(reply, "clientSeq");
    } else {
        trace("[A]LogServer send me error. But who cares!\n");
    }
}

void QuillmarObject::startDownload() {
    CObjectInfo* current = getCurrentObjectInfo();
    // The text is taken before the increment. For example, m_currentStage 2 with m_totalStage 5
    // shows "2/5", and the counter becomes 3.
    const std::string stage = std::to_string(m_currentStage) + "/" + std::to_string(m_totalStage);
    ++m_currentStage;
    std::string downloadUrl = current->GetDownloadURL();
    // Leaving PS_READY keeps the selection scan from picking this object again in this run.
    current->SetStatus(PS_DOWNLOAD);
    // Set before axDownload, because axDownload can end the request at once through
    // DownloadComplete, and the road must then read STATUS_DOWNLOAD.
    m_status = STATUS_DOWNLOAD;
    m_jsCall.QM_setInstallMessage("Downloading...");
    m_jsCall.QM_setInstallStage(stage);
    sendInstallList();
    axDownload(downloadUrl);
}

void QuillmarObject::startBackupDownload() {
    std::string backupUrl = getCurrentObjectInfo()->GetBackupURL();
    trace("Using BackupURL for downloading\n");
    // In this status a failure skips the download report and goes straight to the next object, and
    // progressCounted is false, so the page's bar does not move.
    m_status = STATUS_BACKUP_DOWNLOAD;
    axDownload(backupUrl);
}

void QuillmarObject::continueAfterDownload(bool success, const std::string& fileName) {
    CObjectInfo* current = getCurrentObjectInfo();
    const std::string clsid = current->GetObjectCLSID();
    const std::string name = current->GetObjectName();
    if (success) {
        m_downloadedFile = fileName;
        current->SetStatus(PS_WORKING);
        m_jsCall.QM_setInstallMessage("Installing...");
    } else {
        // Cleared so afterDownloadReport cannot install a package saved for an earlier object.
        m_downloadedFile = "";
        current->SetStatus(PS_DOWNLOAD_FAIL);
        m_jsCall.QM_setInstallMessage("Download has failed");
    }
    sendInstallList();
    // The report's completion, in STATUS_DOWNLOAD_REPORTED, leads to the install, the backup
    // address or the next object; codes 3 and 4 tell success from failure.
    sendInstallLog(STATUS_DOWNLOAD_REPORTED, clsid, name,
                   success ? kDownloadSucceeded : kDownloadFailed, success ? 3 : 4);
}

void QuillmarObject::installDownloadedObject() {
    CObjectInfo* current = getCurrentObjectInfo();
    const std::string clsid = current->GetObjectCLSID();
    const std::string name = current->GetObjectName();
    const std::string downloadUrl = current->GetDownloadURL();
    // axDownload keeps the fragment at the end of the request, and here it becomes the installer's
    // options.
    std::string options = urlutil::getFragmentIdentifier(downloadUrl);
    std::string file = m_downloadedFile;

    const int result = axInstall(file, options);

    std::string message;
    int code = 1;
    // axInstall returns 0 on success and -2 when verification refuses the package. Any other
    // value, including -1 when rights are refused, appends the installer's log.
    if (result == 0) {
        message = kInstallSucceeded;
        code = 0;
    } else if (result == -2) {
        message = std::string(kVerificationFailed) + ":" + downloadUrl;
    } else {
        message = kInstallFailed;
        const std::string log = m_privilegeInstall->getInstallLog();
        if (!log.empty()) message += "\n" + log;
    }
    // The page may have replaced the install list while it answered a confirmation question.
    current = getCurrentObjectInfo();
    // clsid and name were read before the install, so the report names the object that was
    // installed even if the list has changed.
    if (current != nullptr) current->SetStatus(result == 0 ? PS_SUCCESS : PS_FAIL);
    sendInstallList();
    // STATUS_NEXT_OBJECT: the completion of this report chooses the next object.
    sendInstallLog(STATUS_NEXT_OBJECT, clsid, name, message, code);
}

void QuillmarObject::axDownload(std::string& url) {
    trace("axDownload\n");
    CObjectInfo* current = getCurrentObjectInfo();
    if (current == nullptr) {
        trace("[A]no more objs info!!\nNO MORE CONTINUE!!!\n");
        // No request goes out, so no completion will ever come: the run ends here, as it does
        // when the selection finds no object, or Show would refuse every later run.
        axPostInstall();
        return;
    }
    // HasProtocolString only decides the trace; every non-web address ends as a failed request,
    // re-entering the run.
    if (!urlutil::isWebAddress(url)) {
        // Only web addresses are downloaded: a file:// address would install a local file.
        if (Util::Path::Url::HasProtocolString(url)) {
            trace("[A] not an http or https address; not downloaded: %s\n", url.c_str());
        }
        DownloadComplete(url, false, "");
        return;
    }
    // The token holds the object version and the current hour, so the request address changes with
    // each version and each hour.
    const std::string token = "?dummy=" + current->GetObjectVersion() + "-" +
                              quillmarutil::getCurrentTimeString("%Y%m%d%H");
    std::string request;
    size_t query = url.rfind('?');
    // "h/p.pkg?a=1" becomes "h/p.pkg?dummy=V-T&a=1"; "h/p.pkg#opt" becomes
    // "h/p.pkg?dummy=V-T#opt", so the fragment that installDownloadedObject reads stays at the
    // end.
    if (query != std::string::npos) {
        request = url.substr(0, query) + token + "&" + url.substr(query + 1);
    } else {
        size_t fragment = url.rfind('#');
        if (fragment == std::string::npos) {
            request = url + token;
        } else {
            request = url.substr(0, fragment) + token + url.substr(fragment);
        }
    }
    Logger::log("Download : %s\n", request.c_str());
    Download(request);
}

void QuillmarObject::DownloadStart(const std::string& url, int size) {
    trace("DownloadStart:%s, size:%d\n", url.c_str(), size);
    Trace::flush();
    if (!progressCounted(m_status)) return;
    // An unknown size (zero or less) becomes INT_MAX, so the percentage stays near 0 instead of
    // dividing by zero.
    m_downloadTotal = size > 0 ? size : INT_MAX;
    m_downloadedBytes = 0;
    m_lastProgressBytes = 0;
}

void QuillmarObject::DownloadData(const std::string& /*url*/, const char* /*data*/, int length) {
    if (!progressCounted(m_status) || length <= 0) return;
    // Data before any DownloadStart counts against an unannounced size.
    if (m_downloadTotal <= 0) m_downloadTotal = INT_MAX;
    m_downloadedBytes += length;
    if (!needUpdateProgress()) return;
    // For example, 250,000 of 1,000,000 bytes gives 25.
    const int percent = static_cast<int>(m_downloadedBytes * 100 / m_downloadTotal);
    m_jsCall.QM_setInstallProgress(percent);
    m_lastProgressBytes = m_downloadedBytes;
    trace("downloadProgress: %d\n", percent);
    Trace::flush();
}

int64_t QuillmarObject::DownloadLimit() {
    // Only package downloads are capped by a catalogue size; reports and objects without a size
    // get the configured maximum.
    if (packageInFlight(m_status)) {
        auto* plugin = dynamic_cast<ObjectInfo::CObjectInfoV21Plugin*>(getCurrentObjectInfo());
        if (plugin != nullptr && plugin->GetObjectSize() > 0) return plugin->GetObjectSize();
    }
    return QUILLMAR_MAX_DOWNLOAD;
}

bool QuillmarObject::needUpdateProgress() {
    const std::time_t now = ProgressReportClock::now();
    if (ProgressReportClock::reportedWithinASecond(now)) return false;
    if (m_downloadTotal <= 0) return false;
    // Integer division, so more than 1% must arrive between reports. With a total of 1,000,000 and
    // the last report at 100,000, reaching 115,000 gives 1 and is skipped; 120,000 gives 2 and is
    // reported.
    if ((m_downloadedBytes - m_lastProgressBytes) * 100 / m_downloadTotal <= 1) return false;
    ProgressReportClock::recordReport(now);
    return true;
}

int QuillmarObject::axInstall(std::string& file, std::string& options) {
    trace("axInstall : [%s] [%s]\n", file.c_str(), options.c_str());
    // A failure before the installer runs (verification, rights, mounting) must not report the
    // output of an earlier object's installation.
    m_privilegeInstall->clearInstallLog();
    if (!verifyHash(file)) {
        trace("TODO: verify hash fail\n");
        return -2;
    }
    // Reset on each install. A refusal ends the run at the next object choice, through
    // privilegeFailed.
    m_privilegeFailed = false;
    if (m_privilegeInstall->acquirePrivilege() != 0) {
        trace("TODO: acquire privilege fail\n");
        m_privilegeFailed = true;
        return -1;
    }
    SInt32 major = 0;
    SInt32 minor = 0;
    Gestalt(gestaltSystemVersionMajor, &major);
    Gestalt(gestaltSystemVersionMinor, &minor);
    const char* agent = NPN_UserAgent(m_npp);
    const std::string userAgent = CStringUtil::ToLower(agent != nullptr ? agent : "");

    int result;
    // Chrome's user agent also contains "safari", so both tests are needed to single out Safari.
    if (major == 10 && minor == 5 && userAgent.find("safari") != std::string::npos &&
        userAgent.find("chrome") == std::string::npos) {
        trace("installWithPrivilegeDaemon true\n");
        result = m_privilegeInstall->installWithPrivilegeDaemon(file, options);
    } else {
        trace("installWithPrivilegeDaemon false\n");
        result = m_privilegeInstall->installWithPrivilege(file, options);
    }

    CObjectInfo* current = getCurrentObjectInfo();
    if (result != 0) {
        trace("TODO: install fail %s\n", file.c_str());
        // installDownloadedObject sets the status again after this, on the record it fetches anew.
        if (current != nullptr) current->SetStatus(PS_FAIL);
    } else {
        trace("Install Compelted : %s\n", file.c_str());
        if (current != nullptr) current->SetStatus(PS_SUCCESS);
    }
    sendInstallList();
    return result;
}

void QuillmarObject::endRunRefusedByBrowser() {
    trace("[A] the browser refuses every request; the install run ends here\n");
    CObjectInfo* current = getCurrentObjectInfo();
    // An object left in PS_DOWNLOAD is shown as failed, since its request will never end.
    if (current != nullptr && current->GetStatus() == PS_DOWNLOAD) {
        current->SetStatus(PS_DOWNLOAD_FAIL);
    }
    // STATUS_IDLE makes any later completion fall to IGNORE_UNKNOWN_STATUS. Unlike axPostInstall,
    // nothing is sent to the page.
    m_status = STATUS_IDLE;
    m_lastRequestFailed = false;
    m_runInFlight = false;
    m_privilegeInstall->dropPrivilege();
}

void QuillmarObject::axPostInstall() {
    trace("axPostInstall\n");
    // The run is over before the page hears of it; a new one is started by a Show after these
    // callbacks have returned (a Show inside them is refused).
    m_runInFlight = false;
    m_lastRequestFailed = false;
    m_privilegeInstall->dropPrivilege();
    // Under Opera the plug-ins are not reloaded and resumeAfterBrowserCall is not called; the page
    // is still told the run is complete.
    if (!quillmarutil::iequals(m_browserName, "opera")) {
        NPN_ReloadPlugins(false);
        resumeAfterBrowserCall();
    }
    m_jsCall.QM_setInstallMessage("Completed...");
    m_jsCall.QM_complete();
    // Called only when m_updated is set.
    if (m_updated) m_jsCall.QM_updated();
}
