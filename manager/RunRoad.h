#pragma once
// The road of an install run: what comes next, decided from the run's state when its request
// ends or is refused, and returned as a value that QuillmarObject carries out. The whole road
// stands as a table at the top of RunRoad.cpp.

// How the run's request in flight ended.
enum class RequestOutcome {
    SUCCEEDED,
    FAILED,
    // NPN_GetURLNotify said no: no stream and no completion will ever come for it.
    REFUSED_AT_ONCE,
};

// What the road looks at, read from the manager when its request ends.
struct RunState {
    // m_status: which request ended (a QuillmarObject::Status).
    int status = 0;
    RequestOutcome outcome = RequestOutcome::SUCCEEDED;
    // The request completed before this one, for a refusal.
    bool previousFailed = false;
    bool previousWasPackage = false;
    // A record stands at the run's position (m_currentIndex).
    bool hasCurrentObject = false;
    // m_currentStage has passed m_totalStage.
    bool stagesDone = false;
    // Administrator rights were refused for the last object.
    bool privilegeFailed = false;
    // The first position from the current one whose object waits (PS_READY), or where the
    // search stopped (the end of the list) when none waits.
    int readyIndex = 0;
    bool readyFound = false;
    // The last package download left a file (m_downloadedFile is not "").
    bool packageSaved = false;
    // The current object's backup address is set and differs from its download address.
    bool backupUsable = false;
};

enum class RunAction {
    // Take "clientSeq" from the client-information reply, then choose the next object.
    READ_CLIENT_REPLY,
    // Choose the next object at once, with no report.
    CHOOSE_NEXT_OBJECT,
    // "다운로드 요청" report for the object at the run's position.
    REPORT_DOWNLOAD_REQUEST,
    // Stage text, PS_DOWNLOAD, "Downloading...", the package request.
    START_DOWNLOAD,
    // PS_WORKING, "Installing...", "다운로드 성공" report.
    REPORT_DOWNLOAD_SUCCEEDED,
    // PS_DOWNLOAD_FAIL, "Download has failed", "다운로드 실패" report.
    REPORT_DOWNLOAD_FAILED,
    // The package request to the backup address.
    START_BACKUP_DOWNLOAD,
    // Verify and install the package, PS_SUCCESS or PS_FAIL, the install report.
    INSTALL,
    // axPostInstall: rights given up, plug-ins rescanned, "Completed..." and QM_complete.
    END_RUN,
    // The install list was replaced under the run: "[A]", then END_RUN.
    END_RUN_OBJECT_GONE,
    // The browser refuses every request (a page unloading): the run ends without a word.
    END_RUN_REFUSED,
    // A refused request completes as a failed one.
    COMPLETE_AS_FAILED,
    // No request of the run was in flight: "[A]", nothing else.
    IGNORE_UNKNOWN_STATUS,
};

struct RunStep {
    RunAction action;
    // Where the run's position moves before the action is carried out; -1 leaves it.
    int moveTo = -1;

    bool operator==(const RunStep& other) const {
        return action == other.action && moveTo == other.moveTo;
    }
};

RunStep nextStep(const RunState& state);

// A package download is in flight (from the download or the backup address): the stream may
// bring at most what the object's objectSize says.
bool packageInFlight(int status);
// The download from the download address is in flight: the page's progress bar follows it.
bool progressCounted(int status);
