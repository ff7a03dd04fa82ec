/*
 * Builds and drives hostile-input end-to-end runs. HostileScenario gives each test a temporary
 * tree with site, tmp, cwd and page folders, starts a site server on the site folder, and clears
 * the system root's test folder before and after each test. Tests add packages or raw files to the
 * site, getting back their SHA-1, then turn catalogue objects into signed catalogue text and call
 * run. run writes a page script and launches the host under env(1), optionally inside a private
 * mount namespace. Afterwards the page's "[page] " lines and the site's recorded reports are read
 * back, and expectWrittenOnly checks that nothing was written beyond the expected payload files.
 */
#include "tests/e2e/HostileScenario.h"

#include <filesystem>
#include <sstream>

#include "manager/COpensslHelper.h"
#include "platform/posix/ChildProcess.h"
#include "platform/services/macpaths.h"
#include "tests/support/HostRun.h"
#include "tests/support/Archives.h"
#include "tests/support/CatalogueXml.h"
#include "tests/support/TempDir.h"

namespace quillmar::e2e {

namespace fs = std::filesystem;

namespace {

// Every test package installs its payload under this folder of the system root; SetUp and TearDown
// both remove it so no payload outlives its test.
const char kTestFolder[] = "Library/Quillmar Hostile";

// Every test-folder path is this root, "/" and kTestFolder.
std::string sysroot() {
    return QM_MAC_PATH("");
}

// The system root's SystemVersion.plist with another ProductVersion.
std::string withProductVersion(const std::string& version) {
    std::string plist = testing::readFile(QM_PATH_SYSTEM_VERSION_PLIST);
    const std::string key = "<key>ProductVersion</key>";
    // The +8 skips the eight characters of "<string>" found after the key, so start is the first
    // character of the version text itself.
    const auto start = plist.find("<string>", plist.find(key)) + 8;
    // Replaces only the text up to "</string>": "<string>10.15</string>" with "10.5.8" becomes
    // "<string>10.5.8</string>", the rest of the plist unchanged.
    return plist.replace(start, plist.find("</string>", start) - start, version);
}

// This digest is the one the catalogue lists for an object, so a package and its entry agree only
// when they come from the same bytes.
std::string sha1Of(const std::string& path) {
    return COpensslHelper().HashFile("SHA1", path);
}

}  // namespace

std::string catalogueXml(const std::vector<CatalogueObject>& objects, bool hashList,
                         const std::string& generation) {
    std::vector<testing::CatalogueEntry> entries;
    std::vector<std::string> hashes;
    for (const auto& object : objects) {
        testing::CatalogueEntry entry(object.name, "application/x-quillmar-hostile-" + object.name);
        entry.displayName = object.name;
        entry.description = "hostile-input scenario";
        entry.downloadUrl = object.downloadUrl;
        entry.backupUrl = object.backupUrl;
        entry.version = object.version;
        entry.browserType = "safari|chrome|firefox|opera";
        entry.uninstallKey = "none";
        // One value sets both checks, so an object's check policy governs hash checking and
        // signature verification alike.
        entry.hashCheck = entry.signVerify = object.check;
        entry.objectHash = object.objectHash;
        entry.objectSize = object.objectSize;
        entries.push_back(entry);
        hashes.push_back(object.objectHash);
    }
    return testing::catalogueXml(entries, "127.0.0.1;localhost", hashList ? &hashes : nullptr,
                                 generation);
}

// Paths come back relative to root, such as "QM.x/Module.pkg" under tmp, in sorted order. A
// missing root gives an empty set instead of an exception, and an error during the walk ends it
// with what was gathered.
std::set<std::string> treeOf(const std::string& root) {
    std::set<std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        entries.insert(fs::relative(it->path(), root, error).string());
    }
    return entries;
}

void HostileScenario::SetUp() {
    m_siteRoot = m_dir.file("site");
    m_tmpdir = m_dir.file("tmp");
    m_cwd = m_dir.file("cwd");
    // The page folder is made here because run writes page.js and any replacement plist into it.
    for (const auto& folder : {m_siteRoot, m_tmpdir, m_cwd, m_dir.file("page")}) {
        fs::create_directories(folder);
    }
    m_site = startSite(m_siteRoot);
    std::error_code ignored;
    // Clears leftovers of an earlier run; the error is ignored so an absent folder is fine.
    fs::remove_all(sysroot() + "/" + kTestFolder, ignored);
}

void HostileScenario::TearDown() {
    if (m_site) m_site->stop();
    std::error_code ignored;
    fs::remove_all(sysroot() + "/" + kTestFolder, ignored);
}

// Example: addPackage("pkgs/A.pkg", "A") writes site/pkgs/A.pkg, which installs A.txt holding
// "payload A" in the test folder, and returns that package's SHA-1.
std::string HostileScenario::addPackage(const std::string& file, const std::string& name) {
    const std::string stage = m_dir.file("stage/" + name);
    fs::create_directories(stage + "/" + kTestFolder);
    m_dir.write("stage/" + name + "/" + kTestFolder + "/" + name + ".txt", "payload " + name);
    const std::string package = m_siteRoot + "/" + file;
    // EXPECT rather than ASSERT: a failed build is reported but the test goes on.
    EXPECT_TRUE(quillmar::testing::makePackage(stage, package)) << package;
    // The whole stage folder goes, or expectWrittenOnly would find a fifth top-level entry beside
    // cwd, page, site and tmp.
    fs::remove_all(m_dir.file("stage"));
    return sha1Of(package);
}

// Lets a test list a digest for bytes other than those the site serves.
std::string HostileScenario::addSiteFile(const std::string& file, const std::string& bytes) {
    return sha1Of(m_dir.write("site/" + file, bytes));
}

std::string HostileScenario::signedAxinfo(const std::vector<CatalogueObject>& objects) {
    return demoSignedAxinfo(catalogueXml(objects));
}

const testing::ProcessResult& HostileScenario::run(const PageOptions& page,
                                                   const RunOptions& options) {
    // Script order: globals and default callbacks, page.prelude, the embed, browser and domain,
    // log-server addresses, beforeAxinfo, selection, axinfo, uninstalled count and an optional
    // Show.
    std::ostringstream js;
    js << "var SITE = " << jsString(m_site->baseUrl()) << ";\n"
       << "var AXINFO = " << jsString(page.axinfo) << ";\n"
       << "function note(text) { console.log('[page] ' + text); }\n"
       << "function pluginInfo2JSON() {\n";
    // pluginList is written as a script expression and returned verbatim.
    if (!page.pluginList.empty()) {
        js << "    return " << page.pluginList << ";\n";
    } else {
        // Built as for WebKit: types through navigator.mimeTypes, the version from the
        // description.
        js << "    var byName = {}, list = [];\n"
              "    for (var k = 0; k < navigator.mimeTypes.length; k++) {\n"
              "        var t = navigator.mimeTypes[k], p = t.enabledPlugin;\n"
              "        if (!p) continue;\n"
              "        var e = byName[p.name];\n"
              "        if (!e) {\n"
              "            var v = /version:([0-9.,]+)/.exec(p.description || '');\n"
              "            e = byName[p.name] = {name: p.name, filename: p.filename, description: "
              "p.description, version: v ? v[1] : '', mimetypes: []};\n"
              "            list.push(e);\n"
              "        }\n"
              "        e.mimetypes.push(t.type);\n"
              "    }\n"
              "    return JSON.stringify(list);\n";
    }
    // The prelude follows the defaults, so a same-named function declaration in it replaces the
    // default callback.
    js << "}\n"
          "function QM_setInstallList(json) { note('list ' + json); }\n"
          "function QM_setInstallMessage(text) { note('message ' + text); }\n"
          "function QM_setInstallStage(text) { note('stage ' + text); }\n"
          "function QM_setInstallProgress(percent) {}\n"
          "function QM_updated() { note('updated'); }\n"
          "function QM_complete() { note('complete'); }\n"
       << page.prelude << "\n"
       << "var qm = document.embed('application/x-quillmar20-plugin');\n"
          "note('browser ' + qm.SetConfigure('browser', 'safari/9.1.3'));\n"
          "note('domain ' + qm.SetConfigure('domain', "
       << (page.domain.empty() ? "SITE + '/index.html'" : page.domain) << "));\n"
       << "qm.SetConfigure('clientinfosendurl', SITE + '/clientinfo');\n"
          "qm.SetConfigure('installlogsendurl', SITE + '/installlog');\n"
       << page.beforeAxinfo << "\n"
       << "qm.SetConfigure('selectobject', " << jsString(page.select) << ");\n"
       << "note('axinfo ' + qm.SetConfigure('axinfo', AXINFO));\n"
          "note('uninstalled ' + qm.GetUninstalledCnt(-1));\n";
    if (page.show) js << "note('show ' + qm.Show());\n";
    const std::string pageFile = m_dir.write("page/page.js", js.str());

    testing::HostRun host;
    host.timeoutSeconds = options.timeoutSeconds;
    host.arguments = options.hostArguments;
    host.pluginsDir = options.pluginsDir;
    std::vector<std::string> command;
    if (!options.systemVersion.empty()) {
        // A bind mount of another SystemVersion.plist, seen only by the host and its children.
        const std::string plist =
            m_dir.write("page/SystemVersion.plist", withProductVersion(options.systemVersion));
        // In sh, $0 is mount, $1 the new plist and $2 the real path; after the bind, shift 2
        // leaves only the env command in "$@", which exec then runs.
        command = {compat::systemProgramPath("unshare"),
                   "--mount",
                   "--propagation",
                   "private",
                   compat::systemProgramPath("sh"),
                   "-c",
                   "\"$0\" --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                   compat::systemProgramPath("mount"),
                   plist,
                   QM_PATH_SYSTEM_VERSION_PLIST};
    }
    // env(1) gives the host its working folder and, when asked, a world without TMPDIR.
    for (const char* part : {"/usr/bin/env", "-C"}) command.push_back(part);
    command.push_back(m_cwd);
    // env(1) removes TMPDIR here, and no TMPDIR entry is added below, so the host runs without
    // one.
    if (options.unsetTmpdir) {
        command.push_back("-u");
        command.push_back("TMPDIR");
    }
    for (const auto& part : testing::hostCommand(host, pageFile)) command.push_back(part);
    auto environment = options.environment;
    if (options.emptyTmpdir) {
        environment["TMPDIR"] = "";
    } else if (!options.unsetTmpdir) {
        // By default the host's TMPDIR is the test's tmp folder, which expectWrittenOnly inspects.
        environment["TMPDIR"] = options.tmpdir.empty() ? m_tmpdir : options.tmpdir;
    }
    // The outer limit is the host's own timeout plus 60 seconds (30 gives 90), so the host times
    // out first.
    m_result = testing::runProcess(
        command, environment, {},
        std::chrono::seconds(static_cast<long long>(options.timeoutSeconds) + 60));
    return m_result;
}

std::vector<std::string> HostileScenario::pageNotes() const {
    std::vector<std::string> notes;
    for (const auto& line : testing::linesStartingWith(m_result.out, "[page] ")) {
        // Seven characters are the "[page] " prefix, leaving the note as the script logged it.
        notes.push_back(line.substr(7));
    }
    return notes;
}

bool HostileScenario::noted(const std::string& note) const {
    for (const auto& line : pageNotes()) {
        if (line == note) return true;
    }
    return false;
}

std::string HostileScenario::axinfoResult() const {
    for (const auto& line : pageNotes()) {
        // Only the first axinfo note counts; an empty string means none was logged.
        if (line.rfind("axinfo ", 0) == 0) return line.substr(7);
    }
    return "";
}

std::vector<Report> HostileScenario::reports() const {
    return siteReports(*m_site);
}

std::vector<Report> HostileScenario::installReports() const {
    std::vector<Report> found;
    for (const auto& report : reports()) {
        if (report.kind == "installlog") found.push_back(report);
    }
    return found;
}

void HostileScenario::expectCompletedRun() const {
    EXPECT_EQ(m_result.exitCode, 0) << m_result.err;
    int completed = 0, complete = 0;
    for (const auto& note : pageNotes()) {
        // Exactly one of each is expected: a second would mean the run ended twice, none that it
        // never ended.
        completed += note == "message Completed...";
        complete += note == "complete";
    }
    EXPECT_EQ(completed, 1) << m_result.out;
    EXPECT_EQ(complete, 1) << m_result.out;
}

void HostileScenario::expectWrittenOnly(const std::set<std::string>& installed) const {
    EXPECT_EQ(treeOf(m_cwd), std::set<std::string>{}) << "the host's working folder";
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(m_dir.path())) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top, (std::set<std::string>{"cwd", "page", "site", "tmp"}));
    // Stream folders may stay in TMPDIR; the catalogue's temporary file may not.
    for (const auto& entry : fs::directory_iterator(m_tmpdir)) {
        // rfind from 0 is a prefix test: each entry's name must start with "QM.".
        EXPECT_EQ(entry.path().filename().string().rfind("QM.", 0), 0u) << entry.path();
    }

    // An empty set means nothing may be installed, so the test folder must be empty or absent.
    std::set<std::string> expected;
    for (const auto& name : installed) expected.insert(name + ".txt");
    EXPECT_EQ(treeOf(sysroot() + "/" + kTestFolder), expected) << "the system root's test folder";
}

std::string HostileScenario::installedFile(const std::string& name) const {
    // For an installed object A this reads "payload A".
    return testing::readFile(sysroot() + "/" + kTestFolder + "/" + name + ".txt");
}

void HostileScenario::requirePrivateMounts() {
    const auto probe = testing::runProcess(
        {compat::systemProgramPath("unshare"), "--mount", "--propagation", "private", "true"});
    // GTEST_SKIP leaves only this helper; the calling test goes on unless it checks for a skip.
    if (probe.exitCode != 0) GTEST_SKIP() << "no private mount namespace here: " << probe.err;
}

RunOptions HostileScenario::helperRoute() {
    RunOptions options;
    // A systemVersion sends the run through unshare and mount, so it needs what
    // requirePrivateMounts probes for.
    options.systemVersion = "10.5.8";
    options.hostArguments = {"--user-agent",
                             "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_5_8; en-us) "
                             "AppleWebKit/533.21.1 (KHTML, like Gecko) Version/5.0.5 "
                             "Safari/533.21.1"};
    return options;
}

}  // namespace quillmar::e2e
