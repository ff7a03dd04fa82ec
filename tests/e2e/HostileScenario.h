#pragma once
// One install scenario fed hostile input. Where e2e::InstallScenario (InstallScenario.h) runs
// ordinary installs, this fixture also controls what hostile input needs: the host's TMPDIR
// (set, unset, missing, read-only, overlong) and working folder, the page's own plug-in list and
// script, and checks that nothing was written outside the temporary folders and the system
// root. quillmar-site runs in-process serving packages from a folder; catalogues are signed with
// the build's demo signer (the root compiled into the plug-in).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/ScenarioSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace quillmar::e2e {

// One object of a generation 2.2 catalogue that applies to every Mac and browser.
struct CatalogueObject {
    std::string name;  // objectName; its MIME type is "application/x-quillmar-hostile-" + name
    std::string downloadUrl;
    std::string backupUrl;
    std::string objectHash;      // SHA-1 (or SHA-256) in hexadecimal
    std::string objectSize;      // written only when not ""
    std::string check = "must";  // hashCheck and signVerify
    std::string version = "1,0,0,0";
};

// The catalogue's XML. Every object's digest is also in the document's hash list unless
// `hashList` is false. `generation` is the <version> text.
std::string catalogueXml(const std::vector<CatalogueObject>& objects, bool hashList = true,
                         const std::string& generation = "2.2");

struct PageOptions {
    // Not explicit: a page is often just its catalogue, run({axinfo}).
    PageOptions(std::string axinfoText = {}) : axinfo(std::move(axinfoText)) {}

    std::string axinfo;  // the base64 text given as "axinfo"
    // A JavaScript expression whose value pluginInfo2JSON returns; "" lists navigator.plugins.
    std::string pluginList;
    std::string select;   // "selectobject"
    bool show = true;     // whether the page calls Show after the catalogue
    std::string prelude;  // script run before the page embeds the plug-in
    // A JavaScript expression given as "domain"; "" is the page's own address on the site.
    std::string domain;
};

struct RunOptions {
    std::map<std::string, std::string> environment;  // added to the host's environment
    bool unsetTmpdir = false;                        // run the host without TMPDIR
    std::string tmpdir;  // TMPDIR for the host; "" is the scenario's own tmp folder
    std::vector<std::string> hostArguments;
    double timeoutSeconds = 120;
};

class HostileScenario : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A tar package installing "Library/Quillmar Hostile/<name>.txt" under the system root,
    // saved as site/<file>; returns its SHA-1.
    std::string addPackage(const std::string& file, const std::string& name);
    // `bytes` saved as site/<file>; returns their SHA-1.
    std::string addSiteFile(const std::string& file, const std::string& bytes);
    std::string url(const std::string& path) const { return m_site->url(path); }

    // A signed catalogue of `objects`, as the page passes it.
    std::string signedAxinfo(const std::vector<CatalogueObject>& objects);

    // Runs the page in quillmar-host; the host's output is kept in m_result.
    const testing::ProcessResult& run(const PageOptions& page, const RunOptions& options = {});

    // What the page noted, in order ("axinfo 0", "message Completed...", "complete", ...).
    std::vector<std::string> pageNotes() const;
    bool noted(const std::string& note) const;
    // The result of the page's SetConfigure("axinfo", ...) call, or "" when none was noted.
    std::string axinfoResult() const;
    std::vector<Report> reports() const;
    std::vector<Report> installReports() const;

    // The run ended as a run must: the host exited 0, the page got "Completed..." and
    // QM_complete exactly once.
    void expectCompletedRun() const;
    // Nothing was written outside the scenario's TMPDIR (where only the stream folders "QM.*"
    // may stay) and the system root, and the system root's test folder "Library/Quillmar
    // Hostile" holds exactly the files of these packages.
    void expectWrittenOnly(const std::set<std::string>& installed) const;

    std::string installedFile(const std::string& name) const;

    testing::TempDir m_dir;
    std::string m_siteRoot;
    std::string m_tmpdir;
    std::string m_cwd;
    std::unique_ptr<site::SiteServer> m_site;
    testing::ProcessResult m_result;
};

// Every file and folder under `root`, as paths relative to it (symbolic links not followed).
std::set<std::string> treeOf(const std::string& root);

}  // namespace quillmar::e2e
