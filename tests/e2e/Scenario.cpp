/*
 * Runs one install scenario around a site served from its own folder. SetUp makes the scenario's
 * folders, starts the site and clears the system root's test folder; TearDown stops the site,
 * forwards what it recorded, and clears the test folder and every bundle noted for removal. A host
 * run writes a numbered page script into site/, wraps the quillmar-host command in env(1) (and,
 * for a changed system version, in a private mount), and keeps the result in m_run, which
 * expectCompletedRun reads. A browser run is built the same way but is returned, not kept.
 * expectWrittenOnly then checks the scenario's folders, TMPDIR and the test folder.
 */
#include "tests/e2e/Scenario.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/posix/ChildProcess.h"
#include "platform/services/macpaths.h"
#include "tests/e2e/ReportForwarder.h"
#include "tests/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace quillmar::e2e {

namespace fs = std::filesystem;

namespace {

const char kTestFolder[] = "Library/Quillmar Hostile";

std::string testFolder() {
    // The folder that packages from addPackage install into; SetUp and TearDown remove it, and
    // expectWrittenOnly and installedFile read it.
    return QM_MAC_PATH("") + std::string("/") + kTestFolder;
}

// The system root's SystemVersion.plist with another ProductVersion.
std::string withProductVersion(const std::string& version) {
    // Expects the plist to hold the ProductVersion key followed by a <string> element. The 8 skips
    // "<string>" itself, so only the text up to "</string>" is replaced: a value of 10.8.4 with
    // version "10.5.8" gives <string>10.5.8</string>.
    std::string plist = testing::readFile(QM_PATH_SYSTEM_VERSION_PLIST);
    const std::string key = "<key>ProductVersion</key>";
    const auto start = plist.find("<string>", plist.find(key)) + 8;
    return plist.replace(start, plist.find("</string>", start) - start, version);
}

}  // namespace

// Walks without following symbolic links and stops at the first error, so a missing root gives an
// empty set. For root/a/b.txt the set is {"a", "a/b.txt"}: folders count as entries too.
std::set<std::string> treeOf(const std::string& root) {
    std::set<std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        entries.insert(fs::relative(it->path(), root, error).string());
    }
    return entries;
}

// The folders exist before the site starts, since it serves m_siteRoot. A test folder left by an
// earlier run is removed so it cannot count as this scenario's install.
void Scenario::SetUp() {
    m_siteRoot = m_dir.file("site");
    m_tmpdir = m_dir.file("tmp");
    m_cwd = m_dir.file("cwd");
    for (const auto& folder :
         {m_siteRoot, m_tmpdir, m_cwd, m_dir.file("page"), m_dir.file("work")}) {
        fs::create_directories(folder);
    }
    m_site = startSite(m_siteRoot);
    std::error_code ignored;
    fs::remove_all(testFolder(), ignored);
}

void Scenario::TearDown() {
    // m_site can still be null here if SetUp ended before startSite's result was stored.
    if (m_site) {
        m_site->stop();
        forwardSiteReports(*m_site);
    }
    std::error_code ignored;
    fs::remove_all(testFolder(), ignored);
    // Bundles noted through forgetBundleLater, by addPluginPackage or installBundleDirectly.
    for (const std::string& bundle : m_bundles) removeInstalledBundle(bundle);
}

std::string Scenario::signedAxinfo(const Catalogue& catalogue) const {
    return demoSignedAxinfo(catalogueXml(catalogue));
}

// Starts from the test's own environment; each case but Unset then overrides any TMPDIR given
// there.
std::map<std::string, std::string> Scenario::environmentFor(const RunOptions& options) const {
    auto environment = options.environment;
    switch (options.tmpdir) {
        case Tmpdir::ScenarioFolder:
            environment["TMPDIR"] = m_tmpdir;
            break;
        case Tmpdir::Given:
            environment["TMPDIR"] = options.tmpdirPath;
            break;
        case Tmpdir::Empty:
            environment["TMPDIR"] = "";
            break;
        case Tmpdir::Unset:
            // runBrowserPage adds no such env(1) step, so there Unset only leaves TMPDIR as the
            // environment map has it.
            break;  // env(1) takes it away
    }
    return environment;
}

// The parts run as a chain of programs, each exec'ing the next.
std::vector<std::string> Scenario::hostCommand(const std::string& pageFile,
                                               const RunOptions& options) const {
    std::vector<std::string> command;
    if (!options.systemVersion.empty()) {
        // A bind mount of another SystemVersion.plist, seen only by the host and its children.
        const std::string plist =
            m_dir.write("page/SystemVersion.plist", withProductVersion(options.systemVersion));
        // Inside sh, $0 is mount, $1 the new plist and $2 the system one; after "mount --bind $1
        // $2" succeeds, shift 2 leaves only the env(1) command that follows, which exec replaces
        // sh with.
        command = {posix::systemProgramPath("unshare"),
                   "--mount",
                   "--propagation",
                   "private",
                   posix::systemProgramPath("sh"),
                   "-c",
                   "\"$0\" --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                   posix::systemProgramPath("mount"),
                   plist,
                   QM_PATH_SYSTEM_VERSION_PLIST};
    }
    // env(1) gives the host its working folder and, when asked, a world without TMPDIR.
    for (const char* part : {"/usr/bin/env", "-C"}) command.push_back(part);
    // The scenario's cwd/ by default, which expectWrittenOnly expects to stay empty.
    command.push_back(options.workingFolder.empty() ? m_cwd : options.workingFolder);
    if (options.tmpdir == Tmpdir::Unset) {
        command.push_back("-u");
        command.push_back("TMPDIR");
    }
    testing::HostRun host;
    // The page is the site's, as it is in the real browser: relative addresses reach the site.
    host.pageUrl = url("/" + std::filesystem::path(pageFile).filename().string());
    host.timeoutSeconds = options.timeoutSeconds;
    host.arguments = options.hostArguments;
    host.pluginsDir = options.pluginsDir;
    for (const auto& part : testing::hostCommand(host, pageFile)) command.push_back(part);
    return command;
}

const PageRun& Scenario::run(const std::string& axinfo, const RunOptions& options) {
    return runHostPage(hostPage(m_site->baseUrl(), axinfo, options), options);
}

const PageRun& Scenario::runHostPage(const std::string& script, const RunOptions& options) {
    // m_pages is shared with runBrowserPage, so each page of a scenario gets its own file
    // (page-1.js, page-2.html, ...) and earlier pages stay on the site.
    const std::string name = "page-" + std::to_string(++m_pages) + ".js";
    const std::string pageFile = m_dir.write("site/" + name, script);
    // The outer limit is the host's own timeout plus 60 seconds (120 gives 180), so the host's
    // timeout fires first.
    m_run.process = testing::runProcess(
        hostCommand(pageFile, options), environmentFor(options), {},
        std::chrono::seconds(static_cast<long long>(options.timeoutSeconds) + 60));
    m_run.page = pageLinesOf(m_run.process.out);
    return m_run;
}

// QUILLMAR_BROWSER_PROGRAM is a build-time string; empty, or naming a missing file, means no
// browser run is possible.
bool Scenario::browserAvailable() {
    return std::string(QUILLMAR_BROWSER_PROGRAM) != "" && fs::exists(QUILLMAR_BROWSER_PROGRAM);
}

PageRun Scenario::runInBrowser(const std::string& axinfo, const RunOptions& options) {
    return runBrowserPage(browserPage(m_site->baseUrl(), axinfo, options), "", options);
}

// options.timeoutSeconds is not used here: the browser gets 120 seconds (3000 when wrapped) and
// the process 180 seconds (3600 when wrapped).
PageRun Scenario::runBrowserPage(const std::string& html, const std::string& query,
                                 const RunOptions& options) {
    const std::string name = "page-" + std::to_string(++m_pages) + ".html";
    m_dir.write("site/" + name, html);
    // scripts/valgrind-hazards.sh runs the browser under a checker, many times slower.
    const char* wrapper = std::getenv("QUILLMAR_BROWSER_WRAPPER");
    const bool wrapped = wrapper != nullptr && *wrapper != '\0';
    std::vector<std::string> command;
    if (wrapped) {
        // The wrapper is split on whitespace, so "valgrind --quiet" puts two words before the
        // browser program.
        std::istringstream words(wrapper);
        for (std::string word; words >> word;) command.push_back(word);
    }
    for (const std::string& part :
         {std::string(QUILLMAR_BROWSER_PROGRAM), url("/" + name) + query, std::string("--timeout"),
          std::string(wrapped ? "3000" : "120")}) {
        command.push_back(part);
    }
    command.insert(command.end(), options.hostArguments.begin(), options.hostArguments.end());
    auto environment = environmentFor(options);
    // Headless: the browser starts an X server of its own, whatever display the tests run on.
    environment["DISPLAY"] = "";
    // Returned rather than kept in m_run, so expectCompletedRun does not look at browser runs.
    PageRun result;
    result.process =
        testing::runProcess(command, environment, {}, std::chrono::seconds(wrapped ? 3600 : 180));
    result.page = pageLinesOf(result.process.out);
    return result;
}

// Reads m_run, so it checks the last host run only.
void Scenario::expectCompletedRun() const {
    EXPECT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_EQ(m_run.count("QM_setInstallMessage Completed..."), 1) << m_run.process.out;
    EXPECT_EQ(m_run.count("QM_complete"), 1) << m_run.process.out;
}

void Scenario::expectWrittenOnly(const std::set<std::string>& installed) const {
    EXPECT_EQ(treeOf(m_cwd), std::set<std::string>{}) << "the browser's working folder";
    std::set<std::string> top;
    // Any other entry at the top of the scenario's folder, file or folder, fails the check.
    for (const auto& entry : fs::directory_iterator(m_dir.path())) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top, (std::set<std::string>{"cwd", "page", "site", "tmp", "work"}));
    // Stream folders may stay in TMPDIR; the catalogue's temporary file may not.
    for (const auto& entry : fs::directory_iterator(m_tmpdir)) {
        // rfind from position 0 matches only at the start, so each entry's name must begin with
        // "QM.".
        EXPECT_EQ(entry.path().filename().string().rfind("QM.", 0), 0u) << entry.path();
    }
    std::set<std::string> expected;
    // {"a", "b"} expects {"a.txt", "b.txt"}; an empty set expects the test folder to be missing or
    // empty.
    for (const auto& name : installed) expected.insert(name + ".txt");
    EXPECT_EQ(treeOf(testFolder()), expected) << "the system root's test folder";
}

std::string Scenario::installedFile(const std::string& name) const {
    return testing::readFile(testFolder() + "/" + name + ".txt");
}

// Runs `true` in a private mount namespace just to learn whether one can be made. GTEST_SKIP
// returns from this method only; the calling test goes on unless it checks.
void Scenario::requirePrivateMounts() {
    const auto probe = testing::runProcess(
        {posix::systemProgramPath("unshare"), "--mount", "--propagation", "private", "true"});
    if (probe.exitCode != 0) GTEST_SKIP() << "no private mount namespace here: " << probe.err;
}

// Sets systemVersion, so a test using it calls requirePrivateMounts first.
RunOptions Scenario::helperRoute() {
    RunOptions options;
    options.systemVersion = "10.5.8";
    options.hostArguments = {"--user-agent",
                             "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_5_8; en-us) "
                             "AppleWebKit/533.21.1 (KHTML, like Gecko) Version/5.0.5 "
                             "Safari/533.21.1"};
    return options;
}

}  // namespace quillmar::e2e
