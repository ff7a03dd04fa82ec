#pragma once
// One install scenario end to end: a site (quillmar-site, in-process) serving real packages
// (tar archives) and disk images (squashfs), a catalogue signed with the build's demo signer,
// and a page run in quillmar-host against the bundle installed in the build's system root.
// Bundles the scenario installs there are removed when it ends.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/ScenarioSupport.h"
#include "tests/support/HostRun.h"
#include "tests/support/TempDir.h"
#include "tools/site/SiteServer.h"

namespace e2e {

// A browser plug-in bundle to be delivered by a package.
struct BundleSpec {
    std::string bundleName;  // "QmE2eOne" gives "QmE2eOne.plugin"
    std::string mimeType;
    std::string version;
};

// One object element of the catalogue.
struct ObjectSpec {
    ObjectSpec(std::string objectName, std::string mime, std::string objectVersion,
               std::string download, std::string backup = "", std::string check = "must")
        : name(std::move(objectName)),
          mimeType(std::move(mime)),
          version(std::move(objectVersion)),
          downloadUrl(std::move(download)),
          backupUrl(std::move(backup)),
          hashCheck(std::move(check)) {}

    std::string name;
    std::string mimeType;
    std::string version = "1,0,0,2";
    std::string downloadUrl;  // absolute, or a path of the site ("/x.pkg")
    std::string backupUrl;
    std::string hashCheck = "must";
    std::string signVerify = "ignore";
    std::string objectHash;
    std::string displayName;
};

struct PageOptions {
    std::string browser = "safari/6.0.5";
    std::string selectObject = "all";
    std::string forceInstall;
    // Options of either browser: "--confirm", "yes", "--user-agent", ...
    std::vector<std::string> hostArguments;
    std::map<std::string, std::string> environment;
    bool show = true;
    // Page script run after the configuration, before "Show".
    std::string script;
    // In a real browser: close the page once its script has run, not only after QM_complete.
    bool closeAfterScript = false;
};

// What a page run left behind.
struct PageRun {
    quillmar::testing::ProcessResult process;
    std::vector<std::string> page;  // the page's callback lines, "QM_complete" and the like
    // The page lines without the progress reports, and the progress reports alone.
    std::vector<std::string> pageWithoutProgress() const;
    std::vector<int> progress() const;
};

using quillmar::e2e::Report;

class InstallScenario {
public:
    InstallScenario();
    ~InstallScenario();

    quillmar::site::SiteServer& site() { return *m_site; }
    const quillmar::testing::TempDir& dir() const { return m_dir; }

    // A package (tar archive relative to "/") that installs the bundle; served at
    // "/<fileName>". Returns its SHA-1 in hexadecimal.
    std::string addPluginPackage(const std::string& fileName, const BundleSpec& bundle);
    // A package whose payload is refused by the installer (an absolute member).
    std::string addBrokenPackage(const std::string& fileName);
    // A disk image holding `packageFile` (made with addPluginPackage, not served itself).
    std::string addDiskImage(const std::string& fileName, const std::string& packageFile);
    // Any file of the site.
    void addSiteFile(const std::string& fileName, const std::string& content);

    // The catalogue text, signed: the "axinfo" value.
    std::string signedCatalogue(const std::vector<ObjectSpec>& objects,
                                const std::vector<std::string>* hashes = nullptr);

    // The page in quillmar-host.
    PageRun runPage(const std::string& axinfo, const PageOptions& options = PageOptions());
    // The same page as a web page served by the site, in quillmar-browser (headless); the page
    // closes its window when the run is complete.
    PageRun runBrowserPage(const std::string& axinfo, const PageOptions& options = PageOptions());
    // Whether quillmar-browser was built.
    static bool browserAvailable();

    std::vector<Report> reports() const;
    // The install reports as "<code>:<message>".
    std::vector<std::string> installReports() const;

    // Puts the bundle straight into the system's plug-in folder, as if installed earlier.
    void installBundleDirectly(const BundleSpec& bundle);
    // Removes a bundle a run installed.
    void removeInstalledBundle(const std::string& bundleName);

    // Whether a bundle is in the system's plug-in folder.
    static bool bundleInstalled(const std::string& bundleName);

private:
    std::string absolute(const std::string& url) const;

    quillmar::testing::TempDir m_dir;
    std::unique_ptr<quillmar::site::SiteServer> m_site;
    std::vector<std::string> m_bundles;  // installed bundle names to remove
    int m_browserPages = 0;
};

}  // namespace e2e
