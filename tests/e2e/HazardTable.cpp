/*
 * Builds the pages that drive the hazard table and reads their log lines back. A page holds the
 * constants, a browser-specific side defining log, newPlugin, dropPlugin, finishPage and takeAway,
 * and the shared harness, whose runCell gives each cell a new instance, configures it and steps it
 * through an empty Show, the catalogue read, a second Show and the run. Every callback goes
 * through note, which logs it and performs the action at most once, when the current moment's
 * phase, callback, argument and preceding message all match. A cell ends on the run's QM_complete,
 * after a destroying action, or, when the page left, in the page that follows, which logs END from
 * window.name.
 */
#include "tests/e2e/HazardTable.h"

#include "tests/e2e/ScenarioPage.h"

namespace quillmar::e2e {
namespace {

// The page's side of every cell, the same in both browsers. Each callback writes its line and,
// at the cell's moment, does the cell's action once. A destroyed instance must not call the
// page again: such a call is written as "LATE". The browser-specific part (how an instance is
// made and taken away) comes before this.
const char kHarness[] = R"JS(
var index = 0, moment = null, qm = null, phase = "", acted = false, gone = false;
var leaving = false, nested = false, single = false, ended = false, seen = {}, extras = [];
function call(p, m, a, b) {
  try {
    if (a === undefined) return p[m]();
    if (b === undefined) return p[m](a);
    return p[m](a, b);
  } catch (e) {
    return "threw";
  }
}
function cellName() { return ACTION.name + "@" + moment.name; }
function matches(name, arg) {
  if (acted || gone || leaving || nested || !moment) return false;
  if (moment.phase != phase || moment.callback != name) return false;
  if (moment.argument && moment.argument != arg) return false;
  if (moment.after && !seen["QM_setInstallMessage:" + moment.after]) return false;
  return true;
}
function note(name, arg) {
  log((gone ? "LATE " : "") + name + (arg === undefined ? "" : " " + arg));
  if (arg !== undefined) seen[name + ":" + arg] = true;
  if (matches(name, arg)) act();
  if (name == "QM_complete" && phase == "run" && !gone && !leaving && !nested) endCellSoon();
}
function QM_setInstallList(list) { note("QM_setInstallList"); }
function QM_setInstallMessage(message) { note("QM_setInstallMessage", message); }
function QM_setInstallStage(stage) { note("QM_setInstallStage", stage); }
function QM_setInstallProgress(percent) { note("QM_setInstallProgress", "" + percent); }
function QM_complete() { note("QM_complete"); }
function QM_updated() { note("QM_updated"); }
function pluginInfo2JSON() { note("pluginInfo2JSON"); return "[]"; }
function confirm(question) { note("confirm"); return false; }

function act() {
  acted = true;
  log("ACT " + cellName());
  nested = true;
  switch (ACTION.name) {
    case "show":
      log("nested Show " + call(qm, "Show"));
      break;
    case "axinfo":
      log("nested axinfo " + call(qm, "SetConfigure", "axinfo", OTHER_AXINFO));
      break;
    case "configure":
      var keys = [["browser", "safari/7.0"], ["selectobject", "X"],
                  ["domain", SITE + "/index.html"], ["forceinstall", "A"],
                  ["axinfourl", SITE + "/axinfo"], ["clientinfosendurl", SITE + "/clientinfo"],
                  ["installlogsendurl", SITE + "/installlog"]];
      for (var k = 0; k < keys.length; k++) {
        log("nested " + keys[k][0] + " " + call(qm, "SetConfigure", keys[k][0], keys[k][1]));
      }
      break;
    case "getaxinfo":
      var info = call(qm, "GetAxInfo");
      log("nested GetAxInfo " + (info === "threw" ? info : typeof info));
      log("nested GetUninstalledCnt " + call(qm, "GetUninstalledCnt", -1));
      log("nested GetOSInfo " + typeof call(qm, "GetOSInfo"));
      break;
    case "embed":
      var other = newPlugin();
      extras.push(other);
      log("nested embed browser " + call(other, "SetConfigure", "browser", "safari/6.0.5"));
      log("nested embed Show " + call(other, "Show"));
      break;
    default:
      takeAway(ACTION.name);
  }
  nested = false;
}

// The instance was destroyed inside its own callback: its script object must fail cleanly.
function afterGone() {
  log("stale GetOSInfo " + (call(qm, "GetOSInfo") === "threw" ? "threw" : "answered"));
  endCell();
}
function endCellSoon() { setTimeout(endCell, 0); }
function endCell() {
  if (ended) return;
  ended = true;
  log("CELL " + cellName() + " END");
  for (var k = 0; k < extras.length; k++) dropPlugin(extras[k]);
  extras = [];
  if (!gone) dropPlugin(qm);
  if (single) { finishPage(); return; }
  setTimeout(function () { runCell(index + 1); }, 0);
}
function configure(key, value) { log("SetConfigure " + key + " " + call(qm, "SetConfigure", key, value)); }
function runCell(i) {
  index = i;
  if (i >= MOMENTS.length) { log("TABLE END"); finishPage(); return; }
  moment = MOMENTS[i];
  acted = gone = leaving = nested = ended = false;
  seen = {};
  phase = "setup";
  log("CELL " + cellName() + " START");
  qm = newPlugin();
  configure("browser", "safari/6.0.5");
  configure("domain", SITE + "/index.html");
  configure("clientinfosendurl", SITE + "/clientinfo");
  configure("installlogsendurl", SITE + "/installlog");
  configure("selectobject", "all");
  phase = "empty";
  log("Show " + call(qm, "Show"));
  if (gone || leaving) return;
  phase = "reading";
  configure("axinfo", AXINFO);
  if (gone || leaving) return;
  phase = "show";
  log("Show " + call(qm, "Show"));
  if (gone || leaving) return;
  phase = "run";
}
)JS";

// quillmar-host: no document; every way of taking the element away is host.destroy(), which
// destroys the instance at once, inside the plug-in's call, as WebKit does.
const char kHostSide[] = R"JS(
function log(text) { console.log("PAGE " + text); }
function newPlugin() { return document.embed(MIME); }
function dropPlugin(p) { host.destroy(p); }
function finishPage() {}
function takeAway(how) {
  host.destroy(qm);
  gone = true;
  setTimeout(afterGone, 0);
}
)JS";

// quillmar-browser: the plug-in is an <embed> made for each cell. A page that leaves (a
// navigation, a reload, a rewritten document) hands the next cell's number to the page that
// follows in window.name, which the browsing context keeps.
const char kBrowserSide[] = R"JS(
function log(text) { console.log("PAGE " + text); }
function box() {
  var b = document.getElementById("box");
  if (!b) { b = document.createElement("div"); b.id = "box"; document.body.appendChild(b); }
  return b;
}
function newPlugin() {
  var e = document.createElement("embed");
  e.setAttribute("type", MIME);
  e.setAttribute("width", "1");
  e.setAttribute("height", "1");
  box().appendChild(e);
  e.offsetWidth;
  return e;
}
function dropPlugin(p) { if (p.parentNode) p.parentNode.removeChild(p); }
function finishPage() { setTimeout(function () { log("CLOSE"); window.close(); }, 0); }
function leave() {
  leaving = true;
  window.name = "hazard:" + (index + 1) + ":" + cellName();
}
function takeAway(how) {
  switch (how) {
    case "remove":
      qm.parentNode.removeChild(qm);
      break;
    case "body":
      document.body.innerHTML = "<div id=\"box\"></div>";
      break;
    case "navigate":
      leave();
      location.href = location.pathname;
      return;
    case "reload":
      leave();
      location.reload();
      return;
    case "write":
      leave();
      document.open();
      document.write("<!DOCTYPE html><html><body><script>location.replace(" +
                     JSON.stringify(location.pathname) + ");<\/script></body></html>");
      document.close();
      return;
    case "close":
      leaving = true;
      log("CELL " + cellName() + " END");
      window.close();
      return;
  }
  gone = true;
  setTimeout(afterGone, 50);
}
)JS";

// The table starts once the page has loaded: a page that leaves while its first load is still
// under way is a failed load to the browser, not a hazard of the plug-in.
const char kBrowserStart[] = R"JS(
window.addEventListener("load", function () { setTimeout(function () {
  var start = 0, found = /[?&]i=(\d+)/.exec(location.search);
  if (found) start = +found[1];
  single = /[?&]single=1/.test(location.search);
  if (window.name.indexOf("hazard:") == 0) {
    var parts = window.name.split(":");
    start = +parts[1];
    log("CELL " + parts.slice(2).join(":") + " END");
    window.name = "";
  }
  runCell(start);
}, 0); });
)JS";

// Writes each moment as a JavaScript object in table order, so MOMENTS[i] in the page is the i-th
// entry of hazardMoments() and cell indices agree with cellsOf. The harness's matches tests
// argument and after for truthiness, so an empty value puts no condition on the match.
std::string momentsLiteral() {
    std::string list = "var MOMENTS = [\n";
    for (const auto& m : hazardMoments()) {
        list += "  {name: " + jsString(m.name) + ", phase: " + jsString(m.phase) +
                ", callback: " + jsString(m.callback) + ", argument: " + jsString(m.argument) +
                ", after: " + jsString(m.after) + "},\n";
    }
    return list + "];\n";
}

// Defines the globals that the harness and both sides read: SITE, both catalogues, MIME, ACTION
// and MOMENTS. Only the action's name reaches the page; its kind and destroysPlugin stay on the
// C++ side.
std::string constants(const HazardSetup& setup, const HazardAction& action) {
    return "var SITE = " + jsString(setup.site) + ";\nvar AXINFO = " + jsString(setup.axinfo) +
           ";\nvar OTHER_AXINFO = " + jsString(setup.otherAxinfo) +
           ";\nvar MIME = \"application/x-quillmar20-plugin\";\nvar ACTION = {name: " +
           jsString(action.name) + "};\n" + momentsLiteral();
}

// Collects, in log order, the name from each line shaped "CELL <name><suffix>". For example, "CELL
// remove@install: confirm END" with suffix " END" gives "remove@install: confirm". "TABLE END"
// fails the prefix test and is skipped.
std::vector<std::string> cellsMarked(const Lines& page, const std::string& suffix) {
    std::vector<std::string> cells;
    const std::string prefix = "CELL ";
    for (const auto& line : page) {
        // The length check keeps a line shorter than prefix plus suffix from sending compare or
        // substr out of range.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + suffix.size()) continue;
        if (line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        cells.push_back(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
    }
    return cells;
}

}  // namespace

// Where each callback fires. The moments inside NPP_DestroyStream ("install: ...", reached when
// a package download ends) are where WebKit's document.open-inside-NPP_DestroyStream case
// lands; pluginInfo2JSON while a catalogue is read is where a nested catalogue would mix.
const std::vector<HazardMoment>& hazardMoments() {
    // The order here is the cell order: runCell walks MOMENTS by index, and the browser page's
    // ?i=N counts into it. The phase follows runCell's steps: "empty" around the first Show,
    // "reading" while axinfo is set, "show" during the second Show, and "run" once it returns. A
    // moment with an argument acts only on the call carrying that text. One with after waits until
    // that message has been seen in the current cell, so "install: QM_setInstallList" acts on a
    // list that follows "Installing...".
    static const std::vector<HazardMoment> moments = {
        {"no catalogue: QM_setInstallMessage", "empty", "QM_setInstallMessage", "", ""},
        {"no catalogue: QM_complete", "empty", "QM_complete", "", ""},
        {"reading: pluginInfo2JSON", "reading", "pluginInfo2JSON", "", ""},
        {"Show: pluginInfo2JSON", "show", "pluginInfo2JSON", "", ""},
        {"Show: QM_setInstallList", "show", "QM_setInstallList", "", ""},
        {"download: QM_setInstallMessage", "run", "QM_setInstallMessage", "Downloading...", ""},
        {"download: QM_setInstallStage", "run", "QM_setInstallStage", "", ""},
        {"download: QM_setInstallList", "run", "QM_setInstallList", "", "Downloading..."},
        {"download: QM_setInstallProgress", "run", "QM_setInstallProgress", "", "Downloading..."},
        {"install: QM_setInstallMessage", "run", "QM_setInstallMessage", "Installing...", ""},
        {"install: confirm", "run", "confirm", "", ""},
        {"install: QM_setInstallList", "run", "QM_setInstallList", "", "Installing..."},
        {"completion: QM_setInstallMessage", "run", "QM_setInstallMessage", "Completed...", ""},
        {"completion: QM_complete", "run", "QM_complete", "", ""},
    };
    return moments;
}

namespace {

// These actions work through the plug-in's script object instead of taking the element away; none
// of them destroys the instance. The harness's act switch handles each one by name, and both
// browsers list them after their own removal actions.
const std::vector<HazardAction>& scriptedActions() {
    static const std::vector<HazardAction> actions = {
        {"show", HazardKind::ContinuesInPage, false},
        {"axinfo", HazardKind::ContinuesInPage, false},
        {"configure", HazardKind::ContinuesInPage, false},
        {"getaxinfo", HazardKind::ContinuesInPage, false},
        {"embed", HazardKind::ContinuesInPage, false},
    };
    return actions;
}

}  // namespace

// quillmar-host has one removal action; its takeAway calls host.destroy whatever the name. The
// function-local static is built once on first call, so the returned reference stays valid for the
// whole run.
const std::vector<HazardAction>& hostHazardActions() {
    static const std::vector<HazardAction> actions = [] {
        std::vector<HazardAction> all = {{"destroy", HazardKind::ContinuesInPage, true}};
        all.insert(all.end(), scriptedActions().begin(), scriptedActions().end());
        return all;
    }();
    return actions;
}

// takeAway dispatches these by name. remove and body take the element away and the page goes on.
// write, navigate and reload set leaving and pass the next index through window.name. close logs
// the cell's END itself before closing the window, so it gives one cell per browser process.
const std::vector<HazardAction>& browserHazardActions() {
    static const std::vector<HazardAction> actions = [] {
        std::vector<HazardAction> all = {
            {"remove", HazardKind::ContinuesInPage, true},
            {"body", HazardKind::ContinuesInPage, true},
            {"write", HazardKind::LeavesPage, true},
            {"navigate", HazardKind::LeavesPage, true},
            {"reload", HazardKind::LeavesPage, true},
            {"close", HazardKind::EndsBrowser, true},
        };
        all.insert(all.end(), scriptedActions().begin(), scriptedActions().end());
        return all;
    }();
    return actions;
}

// A bare script with no HTML and no load handler. It starts the table at cell 0 itself, and
// nothing sets single, so the host page runs every moment.
std::string hazardHostPage(const HazardSetup& setup, const HazardAction& action) {
    return constants(setup, action) + kHostSide + kHarness + "runCell(0);\n";
}

// Wraps the same script in an HTML page with an initial #box for the embeds. kBrowserStart comes
// last and holds off runCell until after the load event and a timeout. It then reads the start
// index from ?i=N or from a window.name left by a page that left mid-cell.
std::string hazardBrowserPage(const HazardSetup& setup, const HazardAction& action) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>hazards</title></head>"
           "<body><div id=\"box\"></div>\n<script>\n" +
           constants(setup, action) + kBrowserSide + kHarness + kBrowserStart +
           "</script>\n</body></html>\n";
}

// expectSafe compares both lists with cellsOf. A cell that is started but never ended is one the
// page did not finish.
std::vector<std::string> startedCells(const Lines& page) {
    return cellsMarked(page, " START");
}

std::vector<std::string> endedCells(const Lines& page) {
    return cellsMarked(page, " END");
}

// Must match the harness's cellName, ACTION.name + "@" + moment.name, because the test compares
// names built here with the ones the page logs.
std::string cellName(const HazardAction& action, const HazardMoment& moment) {
    return action.name + "@" + moment.name;
}

}  // namespace quillmar::e2e
