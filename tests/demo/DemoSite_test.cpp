// The demo site's script and modules, each run in quillmar-host: the page's plug-in list as the
// plug-in reads it from a WebKit-shaped and a Mac-browser-shaped navigator, the browser name
// the page derives from a user agent, the confirm the plug-in asks through, and the demo
// modules as real NPAPI bundles answering their version.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/HostRun.h"
#include "tests/support/TempDir.h"

using quillmar::testing::HostRun;
using quillmar::testing::linesStartingWith;
using quillmar::testing::ProcessResult;
using quillmar::testing::readFile;
using quillmar::testing::TempDir;

namespace {

// Runs `before`, then the site script, then `after`, in a browser whose plug-in folder is
// `pluginsDir` (an empty one when "").
ProcessResult runWithSiteScript(const std::string& before, const std::string& after,
                                const std::string& pluginsDir = "",
                                std::vector<std::string> arguments = {}) {
    static const TempDir empty;
    const std::string site = readFile(QUILLMAR_DEMO_DIR "/site/site.js");
    EXPECT_FALSE(site.empty());
    HostRun run;
    run.page = before + "\n" + site + "\n" + after;
    run.pluginsDir = pluginsDir.empty() ? empty.path() : pluginsDir;
    run.arguments = std::move(arguments);
    run.timeoutSeconds = 60;
    return quillmar::testing::runHost(run);
}

// The text after "prefix" on the one line that starts with it.
std::string lineAfter(const ProcessResult& result, const std::string& prefix) {
    const auto lines = linesStartingWith(result.out, prefix);
    EXPECT_EQ(lines.size(), 1u) << result.out << result.err;
    return lines.empty() ? std::string() : lines[0].substr(prefix.size());
}

Json::Value parseJson(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors))
        << errors << "\n"
        << text;
    return value;
}

// ---- the plug-in list

// QtWebKit: navigator.plugins has length 0; each plug-in is reached only as the enabledPlugin
// of its MIME types, a fresh object at every read, without .version (the version is in the
// description) and with plugins[i][j] and item(j) null.
const char kWebKitNavigator[] = R"(
function webkitType(type, name, filename, description, count) {
    var mimeType = {type: type};
    Object.defineProperty(mimeType, "enabledPlugin", {get: function () {
        var p = {name: name, filename: filename, description: description, length: count,
                 item: function () { return null; }};
        for (var j = 0; j < count; j++) p[j] = null;
        return p;
    }});
    return mimeType;
}
navigator = {
    userAgent: navigator.userAgent,
    plugins: {length: 0, item: function () { return null; }, refresh: function () {}},
    mimeTypes: [
        webkitType("application/x-shockwave-flash", "Shockwave Flash", "libflash.so", "Shockwave Flash", 2),
        webkitType("application/x-quillmar20-plugin", "Quillmar", "Quillmar.so", "Quillmar security plug-in 2.0.0", 1),
        webkitType("application/futuresplash", "Shockwave Flash", "libflash.so", "Shockwave Flash", 2),
        {type: "application/x-orphan", enabledPlugin: null}
    ]
};
)";

// A Mac browser as quillmar-host plays it: .version present, types by index and in mimeTypes;
// a plug-in without types is listed by navigator.plugins only.
const char kMacNavigator[] = R"(
var quillmarType = {type: "application/x-quillmar20-plugin"};
var quillmarPlugin = {name: "Quillmar", filename: "Quillmar.plugin", version: "2.0.1",
                      description: "Quillmar 1.9.9", length: 1, 0: quillmarType};
quillmarType.enabledPlugin = quillmarPlugin;
var typeless = {name: "No types", filename: "none.plugin", description: "", length: 0};
navigator = {userAgent: navigator.userAgent, plugins: [quillmarPlugin, typeless],
             mimeTypes: [quillmarType]};
)";

TEST(DemoSitePluginList, WebKitListIsBuiltFromMimeTypesWithVersionsFromDescriptions) {
    const auto result =
        runWithSiteScript(kWebKitNavigator, "console.log('list:', pluginInfo2JSON());");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json::Value list = parseJson(lineAfter(result, "list: "));
    ASSERT_EQ(list.size(), 2u);  // each plug-in once, whatever number of types leads to it
    EXPECT_EQ(list[0]["name"].asString(), "Shockwave Flash");
    EXPECT_EQ(list[0]["version"].asString(), "");  // a description without a version
    ASSERT_EQ(list[0]["mimetypes"].size(), 2u);
    EXPECT_EQ(list[0]["mimetypes"][0].asString(), "application/x-shockwave-flash");
    EXPECT_EQ(list[0]["mimetypes"][1].asString(), "application/futuresplash");

    EXPECT_EQ(list[1]["name"].asString(), "Quillmar");
    EXPECT_EQ(list[1]["filename"].asString(), "Quillmar.so");
    EXPECT_EQ(list[1]["version"].asString(), "2.0.0");
    ASSERT_EQ(list[1]["mimetypes"].size(), 1u);
    EXPECT_EQ(list[1]["mimetypes"][0].asString(), "application/x-quillmar20-plugin");
}

TEST(DemoSitePluginList, MacListKeepsItsOwnVersionAndListsEachTypeOnce) {
    const auto result =
        runWithSiteScript(kMacNavigator, "console.log('list:', pluginInfo2JSON());");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json::Value list = parseJson(lineAfter(result, "list: "));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["version"].asString(), "2.0.1");
    ASSERT_EQ(list[0]["mimetypes"].size(), 1u);
    EXPECT_EQ(list[0]["mimetypes"][0].asString(), "application/x-quillmar20-plugin");
    // A plug-in without types stays in the list with an empty array (the plug-in drops only
    // entries with no "mimetypes" member at all).
    EXPECT_TRUE(list[1]["mimetypes"].isArray());
    EXPECT_EQ(list[1]["mimetypes"].size(), 0u);
}

// The real host's own navigator, with the real Quillmar bundle: the list the plug-in parses
// names it with its MIME type.
TEST(DemoSitePluginList, HostNavigatorListsTheInstalledQuillmar) {
    const auto result = runWithSiteScript("", "console.log('list:', pluginInfo2JSON());",
                                          quillmar::testing::systemPluginsDir());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json::Value list = parseJson(lineAfter(result, "list: "));
    bool found = false;
    for (const auto& plugin : list) {
        for (const auto& type : plugin["mimetypes"]) {
            if (type.asString() == "application/x-quillmar20-plugin") {
                found = true;
                EXPECT_FALSE(plugin["version"].asString().empty());
            }
        }
    }
    EXPECT_TRUE(found) << result.out;
}

// ---- the browser name the page gives the plug-in

TEST(DemoSiteBrowserName, ReadFromTheUserAgentAsTheCatalogueNamesBrowsers) {
    const struct {
        const char* userAgent;
        const char* expected;
    } cases[] = {
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/601.7.8 (KHTML, like Gecko) "
         "Version/9.1.3 Safari/601.7.8",
         "safari/9.1.3"},
        // Chrome names Safari too.
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/49.0.2623.112 Safari/537.36",
         "chrome/49.0.2623.112"},
        // Opera of the Chrome era names Chrome and OPR.
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/49.0.2623.112 Safari/537.36 OPR/36.0.2130.65",
         "opera/36.0.2130.65"},
        // Presto Opera keeps 9.80 in front and its real version after Version/.
        {"Opera/9.80 (Macintosh; Intel Mac OS X 10.9.5) Presto/2.12.388 Version/12.16",
         "opera/12.16"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10.9; rv:45.0) Gecko/20100101 Firefox/45.0",
         "firefox/45.0"},
        // QtWebKit names the application instead of a Safari version: the engine's counts.
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/602.1 (KHTML, like Gecko) "
         "quillmar-browser/1.0 Safari/602.1",
         "safari/602.1"},
        {"curl/8.0", "unknown/0"},
    };
    std::string page;
    for (const auto& c : cases) {
        page +=
            "console.log('browser:', browserOf(" + Json::valueToQuotedString(c.userAgent) + "));\n";
    }
    const auto result = runWithSiteScript("", page);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = linesStartingWith(result.out, "browser: ");
    ASSERT_EQ(lines.size(), std::size(cases)) << result.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], std::string("browser: ") + cases[i].expected) << cases[i].userAgent;
    }
}

// ---- confirm, as the plug-in calls it

// The plug-in takes only a real true as yes; the page's wrapper must hand the browser's answer
// back as a boolean and note the question.
TEST(DemoSiteConfirm, GivesTheBrowsersAnswerAsABooleanAndNotesTheQuestion) {
    for (const std::string answer : {"yes", "no"}) {
        const auto result =
            runWithSiteScript("",
                              "var a = window.confirm('설치하시겠습니까?\\r\\nOK'); "
                              "console.log('answer:', typeof a, a);",
                              "", {"--confirm", answer});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(lineAfter(result, "answer: "),
                  answer == "yes" ? "boolean true" : "boolean false");
        EXPECT_EQ(lineAfter(result, "[page] message: "), "Asked: 설치하시겠습니까? OK - " + answer);
    }
}

// ---- the demo modules

std::vector<std::pair<std::string, std::string>> demoModules() {
    std::vector<std::pair<std::string, std::string>> modules;  // MIME type, version
    std::ifstream in(QUILLMAR_DEMO_DIR "/modules/modules.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream pieces(line);
        for (std::string field; std::getline(pieces, field, '|');) fields.push_back(field);
        if (fields.size() == 6) modules.emplace_back(fields[2], fields[3]);
    }
    return modules;
}

TEST(DemoModules, EachBundleLoadsAndAnswersItsVersion) {
    const auto modules = demoModules();
    ASSERT_EQ(modules.size(), 3u);
    std::string page;
    for (const auto& [mime, version] : modules) {
        page += "var m = document.embed('" + mime +
                "');\n"
                "console.log('version:', '" +
                mime +
                "', m.GetVersion());\n"
                "try { m.Uninstall(); console.log('unknown: answered'); }\n"
                "catch (e) { console.log('unknown: refused'); }\n";
    }
    const auto result = runWithSiteScript("", page, QUILLMAR_DEMO_BUNDLES_DIR);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto versions = linesStartingWith(result.out, "version: ");
    ASSERT_EQ(versions.size(), modules.size()) << result.out << result.err;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        EXPECT_EQ(versions[i], "version: " + modules[i].first + " " + modules[i].second);
    }
    EXPECT_EQ(linesStartingWith(result.out, "unknown: refused").size(), modules.size());
    EXPECT_EQ(result.err.find("still referenced"), std::string::npos) << result.err;
}

// A Mac module cannot draw or take events in a browser without CoreGraphics or Cocoa: it says
// so and refuses the instance.
TEST(DemoModules, RefuseABrowserWithoutTheMacModels) {
    const std::string mime = demoModules().at(0).first;
    for (const char* missing : {"--no-coregraphics", "--no-cocoa"}) {
        const auto result = runWithSiteScript(
            "", "console.log('embedded:', document.embed('" + mime + "') !== null);",
            QUILLMAR_DEMO_BUNDLES_DIR, {missing});
        EXPECT_EQ(lineAfter(result, "embedded: "), "false") << missing;
        EXPECT_NE(result.err.find("offers no CoreGraphics drawing or Cocoa events"),
                  std::string::npos)
            << result.err;
    }
}

}  // namespace
