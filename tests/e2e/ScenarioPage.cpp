/*
 * Builds the page text for both hosts from the same parts. pageStart defines SITE, AXINFO, the
 * logging callbacks, pluginInfo2JSON and the prelude; the plug-in is then bound to `qm`; pageRun
 * configures it, asks the catalogue's questions, runs the test's script and calls Show. hostPage
 * puts a no-op pageDone first, while browserPage wraps the same text in HTML whose pageDone closes
 * the window once. Values are inserted as JavaScript literals through jsString; options fields
 * described as expressions are inserted raw.
 */
#include "tests/e2e/ScenarioPage.h"

#include <cstdio>

namespace quillmar::e2e {
namespace {

// The page's callbacks, each writing one line. The plug-in list is built as a page must build
// it for WebKit: from navigator.mimeTypes[k].enabledPlugin (a plug-in's own MIME type entries
// are not reachable there), with the version read from the description.
const char kCallbacks[] = R"JS(
function log(text) { console.log("PAGE " + text); }
function QM_setInstallList(list) { log("QM_setInstallList " + list); }
function QM_setInstallMessage(message) { log("QM_setInstallMessage " + message); }
function QM_setInstallStage(stage) { log("QM_setInstallStage " + stage); }
function QM_setInstallProgress(percent) { log("QM_setInstallProgress " + percent); }
function QM_complete() { log("QM_complete"); pageDone(); }
function QM_updated() { log("QM_updated"); }
)JS";

// Groups MIME types by plug-in name, skipping types with no enabledPlugin: two types of one
// plug-in give one entry with both in mimetypes. The version is taken from "version:" in the
// description, as infoPlist in ScenarioSite.cpp writes it ("test module version:1.2" gives "1.2"),
// and is "" when absent.
const char kPluginListFromNavigator[] = R"JS(
  var byName = {}, list = [];
  for (var k = 0; k < navigator.mimeTypes.length; k++) {
    var type = navigator.mimeTypes[k], plugin = type.enabledPlugin;
    if (!plugin) continue;
    var entry = byName[plugin.name];
    if (!entry) {
      var found = /version:([0-9.,]+)/.exec(plugin.description || "");
      entry = byName[plugin.name] = {name: plugin.name, filename: plugin.filename,
          description: plugin.description, version: found ? found[1] : "", mimetypes: []};
      list.push(entry);
    }
    entry.mimetypes.push(type.type);
  }
  return JSON.stringify(list);
)JS";

// Everything before the plug-in is embedded.
std::string pageStart(const std::string& siteBase, const std::string& axinfo,
                      const RunOptions& options) {
    // The prelude comes after the callbacks, so its function declarations are the ones JavaScript
    // keeps.
    std::string page = "var SITE = " + jsString(siteBase) + ";\nvar AXINFO = " + jsString(axinfo) +
                       ";\n" + kCallbacks + "function pluginInfo2JSON() {\n";
    page += options.pluginList.empty() ? std::string(kPluginListFromNavigator)
                                       : "  return " + options.pluginList + ";\n";
    return page + "}\n" + options.prelude + "\n";
}

// Everything once `qm` is the plug-in: its configuration, the catalogue's questions, Show.
std::string pageRun(const RunOptions& options) {
    std::string page;
    // Each call emits a line that logs the plug-in's answer, e.g. log("SetConfigure browser " +
    // qm.SetConfigure("browser", "safari/6.0.5")); the key is quoted and the value is inserted as
    // an expression.
    auto configure = [&](const std::string& key, const std::string& valueExpression) {
        page += "log(\"SetConfigure " + key + " \" + qm.SetConfigure(" + jsString(key) + ", " +
                valueExpression + "));\n";
    };
    configure("browser", jsString(options.browser));
    configure("domain", options.domain.empty() ? "SITE + \"/index.html\"" : options.domain);
    configure("clientinfosendurl", options.clientInfoSendUrl);
    configure("installlogsendurl", options.installLogSendUrl);
    // Runs after browser, domain and the two log addresses are set, and before selectobject and
    // axinfo.
    page += options.beforeAxinfo + "\n";
    configure("selectobject", jsString(options.selectObject));
    if (!options.forceInstall.empty()) configure("forceinstall", jsString(options.forceInstall));
    configure("axinfo", "AXINFO");
    page += "log(\"GetUninstalledCnt \" + qm.GetUninstalledCnt(-1));\n";
    if (options.askAxInfo) {
        // Parsing and stringifying again gives one form of the JSON; an answer that is not JSON
        // throws and stops the rest of the script, Show included.
        page += "log(\"GetAxInfo \" + JSON.stringify(JSON.parse(qm.GetAxInfo())));\n";
    }
    page += options.script + "\n";
    if (options.show) page += "log(\"Show \" + qm.Show());\n";
    return page;
}

}  // namespace

std::string hostPage(const std::string& siteBase, const std::string& axinfo,
                     const RunOptions& options) {
    // The host ends by itself, so pageDone has nothing to do.
    return "function pageDone() {}\n" + pageStart(siteBase, axinfo, options) +
           "var qm = document.embed(\"application/x-quillmar20-plugin\");\n" + pageRun(options);
}

std::string browserPage(const std::string& siteBase, const std::string& axinfo,
                        const RunOptions& options) {
    // The closing flag lets pageDone run once, though QM_complete and closeAfterScript may both
    // call it; setTimeout 0 defers the close until the current script or callback returns.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>e2e</title></head><body>\n"
           "<embed id=\"qm\" type=\"application/x-quillmar20-plugin\" width=\"1\" height=\"1\">\n"
           "<script>\n"
           "var closing = false;\n"
           "function pageDone() {\n"
           "  if (closing) return;\n"
           "  closing = true;\n"
           "  setTimeout(function () { log(\"CLOSE\"); window.close(); }, 0);\n"
           "}\n" +
           pageStart(siteBase, axinfo, options) + "var qm = document.getElementById(\"qm\");\n" +
           pageRun(options) + (options.closeAfterScript ? "pageDone();\n" : "") +
           "</script>\n</body></html>\n";
}

std::string jsString(const std::string& text) {
    std::string literal = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            literal += escaped;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

}  // namespace quillmar::e2e
