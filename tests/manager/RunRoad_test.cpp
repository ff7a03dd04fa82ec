// The run's road as a table: every state a run can be in when its request ends, and the step
// that follows, with no browser and no manager.
#include "manager/RunRoad.h"

#include <gtest/gtest.h>

#include <string>

#include "manager/QuillmarObject.h"

namespace {

using Q = QuillmarObject;
using A = RunAction;
using O = RequestOutcome;

// A run on the first of two objects, the package request in flight, a backup address set.
RunState onTheRoad(int status, O outcome) {
    // The row's status and outcome over a run whose next ready object is at position 0 with a
    // backup address usable. The other flags keep RunState's defaults unless a row sets them.
    RunState state;
    state.status = status;
    state.outcome = outcome;
    state.hasCurrentObject = true;
    state.readyIndex = 0;
    state.readyFound = true;
    state.backupUsable = true;
    return state;
}

// Builds the baseline and then applies the row's change, so each row states only how it differs
// from it.
template <typename Change>
RunState with(int status, O outcome, Change change) {
    RunState state = onTheRoad(status, outcome);
    change(state);
    return state;
}

// A change that leaves the baseline as it is, for rows written with with() for symmetry with their
// neighbours.
void none(RunState&) {}

// Each expected step is an action and, where given, the position the run moves to.
// STATUS_NEXT_OBJECT reports the download request at readyIndex, whatever the install report's
// outcome. stagesDone and privilegeFailed end the run even with an object ready.
TEST(RunRoad, EveryStateHasItsNextStep) {
    struct Row {
        const char* what;
        RunState state;
        RunStep expected;
    };
    const Row rows[] = {
        {"the client reply, whatever it says",
         onTheRoad(Q::STATUS_CLIENT_INFO, O::FAILED),
         {A::READ_CLIENT_REPLY}},
        {"an object waits at position 2",
         with(Q::STATUS_NEXT_OBJECT, O::SUCCEEDED, [](RunState& s) { s.readyIndex = 2; }),
         {A::REPORT_DOWNLOAD_REQUEST, 2}},
        {"a failed install report still moves on",
         with(Q::STATUS_NEXT_OBJECT, O::FAILED, none),
         {A::REPORT_DOWNLOAD_REQUEST, 0}},
        {"no object waits: the position goes to the end",
         with(Q::STATUS_NEXT_OBJECT, O::SUCCEEDED,
              [](RunState& s) {
                  // Even with no ready object found, the position still moves to readyIndex, here
                  // 3, as the run ends.
                  s.readyFound = false;
                  s.readyIndex = 3;
              }),
         {A::END_RUN, 3}},
        {"every stage announced",
         with(Q::STATUS_NEXT_OBJECT, O::SUCCEEDED, [](RunState& s) { s.stagesDone = true; }),
         {A::END_RUN}},
        {"rights refused, objects left",
         with(Q::STATUS_NEXT_OBJECT, O::SUCCEEDED, [](RunState& s) { s.privilegeFailed = true; }),
         {A::END_RUN}},
        {"the download request reported, whatever its outcome",
         onTheRoad(Q::STATUS_DOWNLOAD_REQUESTED, O::FAILED),
         {A::START_DOWNLOAD}},
        {"the package arrived",
         onTheRoad(Q::STATUS_DOWNLOAD, O::SUCCEEDED),
         {A::REPORT_DOWNLOAD_SUCCEEDED}},
        {"the package did not arrive",
         onTheRoad(Q::STATUS_DOWNLOAD, O::FAILED),
         {A::REPORT_DOWNLOAD_FAILED}},
        {"the backup package arrived",
         onTheRoad(Q::STATUS_BACKUP_DOWNLOAD, O::SUCCEEDED),
         {A::REPORT_DOWNLOAD_SUCCEEDED}},
        {"the backup package did not arrive: no report",
         onTheRoad(Q::STATUS_BACKUP_DOWNLOAD, O::FAILED),
         {A::CHOOSE_NEXT_OBJECT}},
        {"reported with a package on disk",
         with(Q::STATUS_DOWNLOAD_REPORTED, O::FAILED, [](RunState& s) { s.packageSaved = true; }),
         {A::INSTALL}},
        {"reported without a package, a backup address",
         onTheRoad(Q::STATUS_DOWNLOAD_REPORTED, O::SUCCEEDED),
         {A::START_BACKUP_DOWNLOAD}},
        {"reported without a package, no usable backup",
         with(Q::STATUS_DOWNLOAD_REPORTED, O::SUCCEEDED,
              [](RunState& s) { s.backupUsable = false; }),
         {A::CHOOSE_NEXT_OBJECT}},
        {"idle: nothing was in flight",
         onTheRoad(Q::STATUS_IDLE, O::SUCCEEDED),
         {A::IGNORE_UNKNOWN_STATUS}},
        {"a value no request has", onTheRoad(7, O::SUCCEEDED), {A::IGNORE_UNKNOWN_STATUS}},
    };
    // nextStep is given only the state, so the table covers each decision without a browser. The
    // message prints the action as a number with the position.
    for (const Row& row : rows) {
        const RunStep step = nextStep(row.state);
        EXPECT_EQ(step, row.expected) << row.what << ": action " << static_cast<int>(step.action)
                                      << ", position " << step.moveTo;
    }
}

// The install list replaced under the run leaves no record at the position: every step that
// works on the current object ends the run instead; the others do not look for one.
TEST(RunRoad, NoCurrentObjectEndsTheRunOnlyWhereOneIsNeeded) {
    // packageSaved is set on every row, yet a reported download with no current object still ends
    // the run rather than installing. A failed backup download does not look for the object and
    // moves on, and the client reply is read as usual.
    struct Row {
        int status;
        O outcome;
        A expected;
    };
    const Row rows[] = {
        {Q::STATUS_DOWNLOAD_REQUESTED, O::SUCCEEDED, A::END_RUN_OBJECT_GONE},
        {Q::STATUS_DOWNLOAD, O::SUCCEEDED, A::END_RUN_OBJECT_GONE},
        {Q::STATUS_DOWNLOAD, O::FAILED, A::END_RUN_OBJECT_GONE},
        {Q::STATUS_BACKUP_DOWNLOAD, O::SUCCEEDED, A::END_RUN_OBJECT_GONE},
        {Q::STATUS_BACKUP_DOWNLOAD, O::FAILED, A::CHOOSE_NEXT_OBJECT},
        {Q::STATUS_DOWNLOAD_REPORTED, O::SUCCEEDED, A::END_RUN_OBJECT_GONE},
        {Q::STATUS_CLIENT_INFO, O::SUCCEEDED, A::READ_CLIENT_REPLY},
    };
    for (const Row& row : rows) {
        RunState state = onTheRoad(row.status, row.outcome);
        state.hasCurrentObject = false;
        state.packageSaved = true;
        EXPECT_EQ(nextStep(state).action, row.expected) << "status " << row.status;
    }
}

// A refused request counts as a failed one, unless it follows a failed request with a package
// download on one side of the two: then the browser is refusing everything.
TEST(RunRoad, RefusedRequests) {
    // With REFUSED_AT_ONCE, the run ends as refused only when the previous request failed and
    // either this request or the previous one was a package download. Otherwise the refusal
    // completes as an ordinary failure, as the rows with previousFailed false show.
    struct Row {
        int status;
        bool previousFailed;
        bool previousWasPackage;
        A expected;
    };
    const Row rows[] = {
        {Q::STATUS_DOWNLOAD, false, false, A::COMPLETE_AS_FAILED},
        {Q::STATUS_DOWNLOAD, false, true, A::COMPLETE_AS_FAILED},
        {Q::STATUS_DOWNLOAD, true, false, A::END_RUN_REFUSED},
        {Q::STATUS_BACKUP_DOWNLOAD, true, false, A::END_RUN_REFUSED},
        {Q::STATUS_DOWNLOAD_REPORTED, true, true, A::END_RUN_REFUSED},
        {Q::STATUS_DOWNLOAD_REPORTED, true, false, A::COMPLETE_AS_FAILED},
        {Q::STATUS_CLIENT_INFO, true, false, A::COMPLETE_AS_FAILED},
        {Q::STATUS_NEXT_OBJECT, false, true, A::COMPLETE_AS_FAILED},
    };
    for (const Row& row : rows) {
        // The baseline's current object and backup address stay set, so only the refusal flags
        // decide each row.
        RunState state = onTheRoad(row.status, O::REFUSED_AT_ONCE);
        state.previousFailed = row.previousFailed;
        state.previousWasPackage = row.previousWasPackage;
        EXPECT_EQ(nextStep(state).action, row.expected)
            << "status " << row.status << ", previous failed " << row.previousFailed
            << ", previous a package " << row.previousWasPackage;
    }
}

}  // namespace
