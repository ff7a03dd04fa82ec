// A hostile page, through quillmar-host and quillmar-site: a page that reconfigures the plug-in
// while a run is in flight, or names local files as addresses, cannot make a package install
// under another object's name or policy, lock the plug-in out, or have local files read.
#include <filesystem>
#include <sstream>

#include "tests/e2e/Scenario.h"
#include "tests/support/Archives.h"

namespace quillmar::e2e {
namespace {

namespace fs = std::filesystem;

const char kVerifyError[] = "서명 검증 오류:";

class HostilePage : public Scenario {
protected:
    CatalogueObject object(const std::string& name, const std::string& check = "must") {
        CatalogueObject o;
        o.name = name;
        o.downloadUrl = "/pkgs/" + name + ".pkg";
        o.objectHash = addPackage("pkgs/" + name + ".pkg", name);
        o.check = check;
        return o;
    }

    // Script that runs `action` (a statement using `qm`) once, as the first package download
    // completes: the stage has been announced, and the browser hands over the package's last
    // bytes (progress 100) just before the plug-in learns that the download has ended.
    static std::string whenThePackageArrives(const std::string& action) {
        return "var stageSeen = false, acted = false;\n"
               "function QM_setInstallStage(text) { log('stage ' + text); stageSeen = true; }\n"
               "function QM_setInstallProgress(percent) {\n"
               "    if (!stageSeen || percent != 100 || acted) return;\n"
               "    acted = true;\n    " +
               action + "\n}\n";
    }

    // The names and codes of the install reports, in order ("A 2", "A 3", ...).
    std::vector<std::string> reportedObjects() const {
        std::vector<std::string> out;
        for (const auto& report : installReports()) {
            out.push_back(report.fields.at("objectName") + " " + report.fields.at("resultCode"));
        }
        return out;
    }
};

// The page selects another object while the first one's package is on its way: the change is
// taken (0) and kept for the next run, so A's package is reported and installed as A, B is not
// downloaded during the run, and the next Show installs B alone.
TEST_F(HostilePage, SelectionChangedDuringTheRunAppliesToTheNextRun) {
    const std::string axinfo = signedAxinfo(listingDigests({object("A"), object("B")}));
    RunOptions page;
    page.selectObject = "A";
    page.prelude =
        whenThePackageArrives("log('selectobject ' + qm.SetConfigure('selectobject', 'B'));") +
        "var completions = 0;\n"
        "function QM_complete() {\n"
        "    log('QM_complete');\n"
        "    if (completions++ == 0) setTimeout(function () { log('Show ' + qm.Show()); }, 0);\n"
        "}\n";
    run(axinfo, page);
    EXPECT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_TRUE(m_run.noted("selectobject 0")) << m_run.process.out;
    EXPECT_TRUE(m_run.traced("selectobject kept for the next install run: B"));
    EXPECT_EQ(m_run.count("QM_complete"), 2) << m_run.process.out;
    EXPECT_EQ(reportedObjects(),
              (std::vector<std::string>{"A 2", "A 3", "A 0", "B 2", "B 3", "B 0"}));
    EXPECT_EQ(m_site->hits("/pkgs/A.pkg"), 1u);
    EXPECT_EQ(installedFile("A"), "payload A");
    EXPECT_EQ(installedFile("B"), "payload B");
    expectWrittenOnly({"A", "B"});
}

// Another signed catalogue handed over while a "must" object's package is on its way would
// have the package checked under an "ignore" object of the new list. The catalogue is refused,
// so the package is checked as A's, fails, and nothing is installed.
TEST_F(HostilePage, CatalogueReplacedDuringTheRunIsRefused) {
    CatalogueObject a = object("A");
    a.objectHash = addSiteFile("other/A.pkg", "not the package that is served");
    const std::string mustCatalogue = signedAxinfo(listingDigests({a}));
    const std::string ignoreCatalogue = signedAxinfo(listingDigests({object("B", "ignore")}));
    const std::string axinfo = mustCatalogue;
    RunOptions page;
    page.prelude =
        "var IGNORE_AXINFO = " + jsString(ignoreCatalogue) + ";\n" +
        whenThePackageArrives("log('axinfo again ' + qm.SetConfigure('axinfo', IGNORE_AXINFO));");
    run(axinfo, page);
    expectCompletedRun();
    EXPECT_TRUE(m_run.noted("axinfo again -1")) << m_run.process.out;
    EXPECT_EQ(reportedObjects(), (std::vector<std::string>{"A 2", "A 3", "A 1"}));
    const auto reports = installReports();
    EXPECT_EQ(reports.back().message.rfind(kVerifyError, 0), 0u) << reports.back().message;
    EXPECT_EQ(m_site->hits("/pkgs/B.pkg"), 0u);
    expectWrittenOnly({});
}

// A page callback that empties the selection just before the package is requested: taken, the
// run under way still installs A and ends. A Show inside the run's last callback starts nothing;
// the one after it has returned finds nothing to install.
TEST_F(HostilePage, EmptyingTheSelectionDuringTheRunLeavesTheRunAlone) {
    const std::string axinfo = signedAxinfo(listingDigests({object("A")}));
    RunOptions page;
    page.prelude =
        "var shows = 0;\n"
        "function QM_setInstallStage(text) {\n"
        "    log('stage ' + text);\n"
        "    log('selectobject ' + qm.SetConfigure('selectobject', 'Nothing'));\n"
        "}\n"
        "function QM_complete() {\n"
        "    log('QM_complete');\n"
        "    if (shows++ > 0) return;\n"
        "    log('show inside ' + qm.Show());\n"
        "    setTimeout(function () { log('show again ' + qm.Show()); }, 0);\n"
        "}\n";
    run(axinfo, page);
    EXPECT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_TRUE(m_run.noted("selectobject 0")) << m_run.process.out;
    EXPECT_TRUE(m_run.noted("show inside -1")) << m_run.process.out;
    EXPECT_TRUE(m_run.noted("show again 0")) << m_run.process.out;
    EXPECT_EQ(m_run.count("QM_complete"), 2) << m_run.process.out;
    EXPECT_EQ(m_run.count("stage 1/1"), 1) << m_run.process.out;
    EXPECT_EQ(reportedObjects(), (std::vector<std::string>{"A 2", "A 3", "A 0"}));
    EXPECT_EQ(installedFile("A"), "payload A");
    expectWrittenOnly({"A"});
}

// A page address of file:// would put the default domain in front of relative download
// addresses, and a local file would be installed under "ignore". The address is refused; the
// download goes to the site, which has no such file.
TEST_F(HostilePage, FileAddressAsThePageAddressIsRefused) {
    fs::create_directories(m_dir.file("page/local"));
    const std::string local = m_dir.file("page/local/Module.pkg");
    CatalogueObject module = object("Module", "ignore");
    fs::rename(m_siteRoot + "/pkgs/Module.pkg", local);
    module.downloadUrl = local;  // relative: "/" and the local path
    const std::string axinfo = signedAxinfo(listingDigests({module}));
    RunOptions page;
    page.beforeAxinfo = "log('domain ' + qm.SetConfigure('domain', 'file:///'));";
    run(axinfo, page);
    expectCompletedRun();
    EXPECT_TRUE(m_run.noted("domain -1")) << m_run.process.out;
    EXPECT_EQ(reportedObjects(), (std::vector<std::string>{"Module 2", "Module 4"}));
    expectWrittenOnly({});
}

// Log-server addresses of file:// would send a local file's "clientSeq=" in every report, and
// the reports to a file. Both are refused; the reports go to the site with the site's number.
TEST_F(HostilePage, FileAddressesAsLogServersAreRefused) {
    const std::string seq = m_dir.write("page/seq.txt", "result=true&clientSeq=LEAKED");
    const std::string log = m_dir.write("page/log.txt", "");
    const std::string axinfo = signedAxinfo(listingDigests({object("Module")}));
    RunOptions page;
    page.beforeAxinfo = "log('clientinfo ' + qm.SetConfigure('clientinfosendurl', " +
                        jsString("file://" + seq) +
                        "));\nlog('installlog ' + qm.SetConfigure('installlogsendurl', " +
                        jsString("FILE://localhost" + log) + "));";
    run(axinfo, page);
    expectCompletedRun();
    EXPECT_TRUE(m_run.noted("clientinfo -1")) << m_run.process.out;
    EXPECT_TRUE(m_run.noted("installlog -1")) << m_run.process.out;
    EXPECT_EQ(m_site->hits("/clientinfo"), 1u);
    EXPECT_EQ(reportedObjects(), (std::vector<std::string>{"Module 2", "Module 3", "Module 0"}));
    for (const auto& report : installReports()) {
        EXPECT_NE(report.fields.at("clientSeq"), "LEAKED");
        EXPECT_FALSE(report.fields.at("clientSeq").empty());
    }
    expectWrittenOnly({"Module"});
}

// The page's "browser" value went into the client-information report as it was:
// "safari/6.0.5&userSerial=FORGED#" gave the site a forged serial and cut the real fields off
// at the "#". Every value is encoded now: the report arrives with its ten fields, each once and
// in order, and the page's text comes back as the browser's values.
TEST_F(HostilePage, BrowserValueAddsAndCutsNoReportField) {
    const std::string axinfo = signedAxinfo(listingDigests({object("Module")}));
    RunOptions page;
    page.browser = "safari/6.0.5&userSerial=FORGED#";
    run(axinfo, page);
    expectCompletedRun();
    std::vector<Report> client;
    for (const auto& report : reports()) {
        if (report.kind == "clientinfo") client.push_back(report);
    }
    ASSERT_EQ(client.size(), 1u);
    std::vector<std::string> names;
    std::istringstream fields(client[0].query);
    for (std::string field; std::getline(fields, field, '&');) {
        names.push_back(field.substr(0, field.find('=')));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"browserInfo", "browserName", "browserVersion",
                                               "clientSeq", "osInfo", "systemType", "userAddr",
                                               "userSerial", "platformMajor", "platformMinor"}))
        << client[0].query;
    EXPECT_EQ(client[0].fields["browserInfo"], "6.0.5&userSerial=FORGED#");
    EXPECT_EQ(client[0].fields["browserName"], "Safari");
    EXPECT_EQ(client[0].fields["browserVersion"], "6");
    EXPECT_NE(client[0].fields["userSerial"], "FORGED");
    EXPECT_EQ(reportedObjects(), (std::vector<std::string>{"Module 2", "Module 3", "Module 0"}));
    expectWrittenOnly({"Module"});
}

}  // namespace
}  // namespace quillmar::e2e
