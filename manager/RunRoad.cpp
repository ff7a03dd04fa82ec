// The road of one install run.
//
// Show starts a run with the client-information report (m_status STATUS_CLIENT_INFO). From
// then on exactly one browser request is in flight; m_status names it. When it ends
// (DownloadComplete -> EntryPoint) or the browser refuses it at once (Download), nextStep
// reads the state below and names the next step; QuillmarObject carries it out. Steps marked
// "again" ask the road once more within the same call.
//
//  m_status (ended)   | outcome, condition                  | next step                 | m_status
// --------------------+-------------------------------------+---------------------------+---------
//  CLIENT_INFO        | any                                 | READ_CLIENT_REPLY, again  | NEXT_OBJ
//  NEXT_OBJECT        | stages done, or rights refused      | END_RUN                   | -
//  NEXT_OBJECT        | no PS_READY object from the         | END_RUN, position moved   | -
//                     |  position on                        |  to the end               |
//  NEXT_OBJECT        | a PS_READY object                   | REPORT_DOWNLOAD_REQUEST,  | DL_REQ
//                     |                                     |  position moved to it     |
//  DOWNLOAD_REQUESTED | any                                 | START_DOWNLOAD            | DOWNLOAD
//  DOWNLOAD           | succeeded                           | REPORT_DOWNLOAD_SUCCEEDED | DL_REP
//  DOWNLOAD           | failed                              | REPORT_DOWNLOAD_FAILED    | DL_REP
//  BACKUP_DOWNLOAD    | succeeded                           | REPORT_DOWNLOAD_SUCCEEDED | DL_REP
//  BACKUP_DOWNLOAD    | failed (never reported)             | CHOOSE_NEXT_OBJECT, again | NEXT_OBJ
//  DOWNLOAD_REPORTED  | a package was saved                 | INSTALL                   | NEXT_OBJ
//  DOWNLOAD_REPORTED  | none; backup set and different      | START_BACKUP_DOWNLOAD     | BACKUP
//  DOWNLOAD_REPORTED  | none; no usable backup              | CHOOSE_NEXT_OBJECT, again | NEXT_OBJ
//  DOWNLOAD_REQUESTED,| no record at the position (the      | END_RUN_OBJECT_GONE       | -
//  DOWNLOAD, BACKUP_  |  page replaced the list under the   |                           |
//  DOWNLOAD succeeded,|  run); checked before the rows      |                           |
//  DOWNLOAD_REPORTED  |  above                              |                           |
//  IDLE, other values | any                                 | IGNORE_UNKNOWN_STATUS     | -
//  any                | refused at once right after a       | END_RUN_REFUSED           | IDLE
//                     |  failed request, a package on one   |                           |
//                     |  side of the two                    |                           |
//  any                | refused at once, otherwise          | COMPLETE_AS_FAILED: the   | as its
//                     |                                     |  request ends as failed   |  row
//
// A refusal is judged before every other row. "-" leaves m_status as it is; a run that ended
// waits for the next Show. The report and request steps set m_status as they send (NEXT_OBJ =
// NEXT_OBJECT, DL_REQ = DOWNLOAD_REQUESTED, DL_REP = DOWNLOAD_REPORTED, BACKUP =
// BACKUP_DOWNLOAD). START_DOWNLOAD is the only step that moves the stage counter, and the
// choice skips every object that left PS_READY, so each object is tried once per run.
//
// A package address that is not http or https is never handed to the browser: axDownload
// ends that request at once as a failed one, down the same rows. While a package download is
// in flight (DOWNLOAD or BACKUP_DOWNLOAD) its stream may bring no more than the object's
// objectSize; only DOWNLOAD moves the page's progress bar.
#include "manager/RunRoad.h"

#include "manager/QuillmarObject.h"

namespace {

RunStep refusedStep(const RunState& state) {
    // WebKit breaks off the streams of a page that unloads and then refuses every request until
    // it destroys the plug-in: going on would walk every object through refused requests and
    // call a page that is going away. One refused address on its own, the others answering,
    // does not end the run: it counts as a failed request so that the run still ends with
    // "Completed..." and QM_complete.
    if (state.previousFailed && (packageInFlight(state.status) || state.previousWasPackage)) {
        return {RunAction::END_RUN_REFUSED};
    }
    return {RunAction::COMPLETE_AS_FAILED};
}

RunStep chooseNextObject(const RunState& state) {
    if (state.stagesDone || state.privilegeFailed) return {RunAction::END_RUN};
    if (!state.readyFound) return {RunAction::END_RUN, state.readyIndex};
    return {RunAction::REPORT_DOWNLOAD_REQUEST, state.readyIndex};
}

RunStep afterDownloadReport(const RunState& state) {
    if (state.packageSaved) return {RunAction::INSTALL};
    if (state.backupUsable) return {RunAction::START_BACKUP_DOWNLOAD};
    return {RunAction::CHOOSE_NEXT_OBJECT};
}

}  // namespace

RunStep nextStep(const RunState& state) {
    if (state.outcome == RequestOutcome::REFUSED_AT_ONCE) return refusedStep(state);
    const bool succeeded = state.outcome == RequestOutcome::SUCCEEDED;
    const RunStep objectGone{RunAction::END_RUN_OBJECT_GONE};
    switch (state.status) {
        case QuillmarObject::STATUS_CLIENT_INFO:
            return {RunAction::READ_CLIENT_REPLY};
        case QuillmarObject::STATUS_NEXT_OBJECT:
            return chooseNextObject(state);
        case QuillmarObject::STATUS_DOWNLOAD_REQUESTED:
            return state.hasCurrentObject ? RunStep{RunAction::START_DOWNLOAD} : objectGone;
        case QuillmarObject::STATUS_BACKUP_DOWNLOAD:
            if (!succeeded) return {RunAction::CHOOSE_NEXT_OBJECT};
            return state.hasCurrentObject ? RunStep{RunAction::REPORT_DOWNLOAD_SUCCEEDED}
                                          : objectGone;
        case QuillmarObject::STATUS_DOWNLOAD:
            if (!state.hasCurrentObject) return objectGone;
            return {succeeded ? RunAction::REPORT_DOWNLOAD_SUCCEEDED
                              : RunAction::REPORT_DOWNLOAD_FAILED};
        case QuillmarObject::STATUS_DOWNLOAD_REPORTED:
            return state.hasCurrentObject ? afterDownloadReport(state) : objectGone;
        default:
            return {RunAction::IGNORE_UNKNOWN_STATUS};
    }
}

bool packageInFlight(int status) {
    return status == QuillmarObject::STATUS_DOWNLOAD ||
           status == QuillmarObject::STATUS_BACKUP_DOWNLOAD;
}

bool progressCounted(int status) {
    return status == QuillmarObject::STATUS_DOWNLOAD;
}
