#pragma once
// The lifetime hazard table: every page callback of the plug-in, at the stage of the run where
// it fires, crossed with what a hostile page can do inside it (remove the plug-in's element,
// rewrite the document, leave it, start a run, hand over another catalogue, reconfigure, ask
// questions, embed a second instance). One page runs the cells of one action one after the
// other, each with an instance of its own, so that a whole row costs one browser start.
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/PageRun.h"

namespace quillmar::e2e {

// One moment of a run: the page callback and the stage at which it fires.
struct HazardMoment {
    std::string name;      // "download: QM_setInstallStage"
    std::string phase;     // "empty" (Show without a catalogue), "reading", "show" or "run"
    std::string callback;  // the page function the plug-in calls
    std::string argument;  // when not "": only the call with this argument
    std::string after;     // when not "": only once this page message has been seen
};

const std::vector<HazardMoment>& hazardMoments();

// What the page does inside the callback.
enum class HazardKind {
    ContinuesInPage,  // the page goes on; the cell ends with the next one
    LeavesPage,       // the document goes (navigation, reload, rewrite): the next cell is
                      // loaded as a new page
    EndsBrowser,      // the window closes: one cell per browser process
};

struct HazardAction {
    std::string name;
    HazardKind kind;
    bool destroysPlugin;
};

// How the test names a row in its messages.
inline void PrintTo(const HazardAction& action, std::ostream* out) {
    *out << action.name;
}

// The actions of each browser: quillmar-host has no document, so every way of taking the
// element away is its synchronous host.destroy() there.
const std::vector<HazardAction>& hostHazardActions();
const std::vector<HazardAction>& browserHazardActions();

// The configuration the pages give the plug-in.
struct HazardSetup {
    std::string site;         // the site's base address
    std::string axinfo;       // the catalogue of the run
    std::string otherAxinfo;  // the catalogue handed over inside a callback
};

// The page script for quillmar-host running every moment for `action`.
std::string hazardHostPage(const HazardSetup& setup, const HazardAction& action);
// The web page for quillmar-browser; it starts at the moment given by "?i=N" and, with
// "&single=1", ends the page after that one cell.
std::string hazardBrowserPage(const HazardSetup& setup, const HazardAction& action);

// The page lines' cell names ("remove@download: QM_setInstallStage") that were started, and
// those that were ended.
std::vector<std::string> startedCells(const Lines& page);
std::vector<std::string> endedCells(const Lines& page);
std::string cellName(const HazardAction& action, const HazardMoment& moment);

}  // namespace quillmar::e2e
