#pragma once
// One install scenario end to end: quillmar-site (in-process) serving real packages (tar
// archives) and disk images (squashfs) from the scenario's folder, a catalogue signed with the
// build's demo signer, and a page run in quillmar-host (or the real browser) against the bundle
// installed in the build's system root. The scenario's temporary folder holds:
//   site/  what the site serves        tmp/  the browser's TMPDIR
//   cwd/   the browser's working folder page/ the page's local files
//   work/  what a test builds its packages and images from
// Bundles a scenario installs into the system's plug-in folder, and the system root's test
// folder "Library/Quillmar Hostile", are removed when it ends.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/CatalogueObject.h"
#include "tests/e2e/DemoSigner.h"
#include "tests/e2e/PageRun.h"
#include "tests/e2e/RunOptions.h"
#include "tests/e2e/ScenarioPage.h"
#include "tests/e2e/SiteReports.h"
#include "tests/support/TempDir.h"

namespace quillmar::e2e {

// A browser plug-in bundle to be delivered by a package.
struct BundleSpec {
    std::string bundleName;  // "QmE2eOne" gives "QmE2eOne.plugin"
    std::string mimeType;
    std::string version;
};

class Scenario : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The site's content. Each returns the SHA-1 (hexadecimal) of what the site serves.
    // A package installing "Library/Quillmar Hostile/<name>.txt" under the system root, saved
    // as site/<file>.
    std::string addPackage(const std::string& file, const std::string& name);
    // A package (members relative to "/") that installs the bundle, saved as site/<file>.
    std::string addPluginPackage(const std::string& file, const BundleSpec& bundle);
    // A disk image holding `packageFile` (made with addPluginPackage, no longer served itself).
    std::string addDiskImage(const std::string& file, const std::string& packageFile);
    // `bytes` saved as site/<file>.
    std::string addSiteFile(const std::string& file, const std::string& bytes);
    std::string url(const std::string& path) const { return m_site->url(path); }

    // An object downloaded from `path` of the site (and from `backupPath` when not ""), its MIME
    // type the one bundleOf(name, ...) gives.
    CatalogueObject objectAt(const std::string& name, const std::string& version,
                             const std::string& path, const std::string& backupPath = "",
                             const std::string& check = "must") const;
    // The bundle "QmE2e<name>" of the object `name`.
    static BundleSpec bundleOf(const std::string& name, const std::string& version);

    // The catalogue, signed with the demo signer: the "axinfo" a page passes.
    std::string signedAxinfo(const Catalogue& catalogue) const;

    // Runs the page in quillmar-host, its address the site's (where the page is served too);
    // the run is also kept in m_run.
    const PageRun& run(const std::string& axinfo, const RunOptions& options = {});
    // The same page served by the site, in quillmar-browser (headless).
    PageRun runInBrowser(const std::string& axinfo, const RunOptions& options = {});
    // A page of the test's own: a script run in quillmar-host (kept in m_run), or HTML served
    // by the site and opened in quillmar-browser with `query` ("?i=3") after its address.
    const PageRun& runHostPage(const std::string& script, const RunOptions& options = {});
    PageRun runBrowserPage(const std::string& html, const std::string& query = "",
                           const RunOptions& options = {});
    static bool browserAvailable();

    // What the site recorded.
    std::vector<Report> reports() const { return siteReports(*m_site); }
    std::vector<Report> installReports() const { return installReportsOf(reports()); }
    std::vector<std::string> resultCodes() const { return resultCodesOf(reports()); }
    std::vector<std::string> results() const { return resultsOf(reports()); }

    // The last run ended as a run must: the browser exited 0, and the page got
    // "Completed..." and QM_complete exactly once.
    void expectCompletedRun() const;
    // Nothing was written outside the scenario's folders (the browser's TMPDIR holding only
    // stream folders "QM.*", its working folder nothing) and the system root, and the system
    // root's test folder holds exactly the files of these packages (see addPackage).
    void expectWrittenOnly(const std::set<std::string>& installed) const;
    // The content of an installed package's file ("" when there is none).
    std::string installedFile(const std::string& name) const;

    // Puts the bundle straight into the system's plug-in folder, as if installed earlier.
    void installBundleDirectly(const BundleSpec& bundle);
    void removeInstalledBundle(const std::string& bundleName);
    static bool bundleInstalled(const std::string& bundleName);

    // Skips the test where private mount namespaces cannot be made (RunOptions::systemVersion).
    void requirePrivateMounts();
    // The route of an installation through the helper program: Mac OS X 10.5 and Safari.
    static RunOptions helperRoute();

    testing::TempDir m_dir;
    std::string m_siteRoot;
    std::string m_tmpdir;
    std::string m_cwd;
    std::unique_ptr<site::SiteServer> m_site;
    PageRun m_run;

private:
    std::vector<std::string> hostCommand(const std::string& pageFile,
                                         const RunOptions& options) const;
    std::map<std::string, std::string> environmentFor(const RunOptions& options) const;
    // Notes a bundle to remove when the scenario ends; false when it was noted before.
    bool forgetBundleLater(const std::string& bundleName);

    std::vector<std::string> m_bundles;  // installed bundle names to remove
    int m_pages = 0;
};

// Every file and folder under `root`, as paths relative to it (symbolic links not followed).
std::set<std::string> treeOf(const std::string& root);

}  // namespace quillmar::e2e
