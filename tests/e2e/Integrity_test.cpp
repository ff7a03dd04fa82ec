// The integrity a signed catalogue can ask for, through quillmar-host and quillmar-site: SHA-256
// digests, an exact package size, and an expiry date; and an old catalogue that asks for none
// of them behaving exactly as before.
#include <algorithm>

#include "manager/COpensslHelper.h"
#include "tests/e2e/Scenario.h"

namespace quillmar::e2e {
namespace {

using site::Fault;

class Integrity : public Scenario {
protected:
    // The package "Module" at /pkgs/Module.pkg, and an object for it downloaded from there.
    CatalogueObject moduleObject() {
        addPackage("pkgs/Module.pkg", "Module");
        m_package = testing::readFile(m_siteRoot + "/pkgs/Module.pkg");
        CatalogueObject object;
        object.name = "Module";
        object.downloadUrl = url("/pkgs/Module.pkg");
        object.objectHash = COpensslHelper().HashFile("SHA256", m_siteRoot + "/pkgs/Module.pkg");
        return object;
    }

    std::string signedWith(const std::vector<CatalogueObject>& objects, bool hashList,
                           const std::string& headerElement = "") {
        Catalogue catalogue = hashList ? listingDigests(objects) : Catalogue(objects);
        catalogue.headerElement = headerElement;
        return signedAxinfo(catalogue);
    }

    bool traced(const std::string& text) const { return m_run.traced(text); }

    std::string m_package;
};

// A SHA-256 digest in the document's hash list: the package matches and installs.
TEST_F(Integrity, Sha256InTheHashListInstalls) {
    const CatalogueObject object = moduleObject();
    ASSERT_EQ(object.objectHash.size(), 64u);
    run(signedWith({object}, true));
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "0"}));
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// A SHA-256 objectHash that the served bytes do not match, under "must": refused, not installed.
TEST_F(Integrity, Sha256MismatchUnderMustIsRefused) {
    CatalogueObject object = moduleObject();
    object.objectHash = std::string(64, 'e');
    run(signedWith({object}, false));
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "1"}));
    EXPECT_EQ(installReports().back().message, "서명 검증 오류:" + object.downloadUrl);
    EXPECT_TRUE(traced("VERIFY FAIIL"));
    expectWrittenOnly({});
}

// A transfer without an announced length that grows past objectSize is stopped, reported as a
// failed download, and the backup address (serving the exact package) installs.
TEST_F(Integrity, SizeOverrunIsStoppedAndTheBackupAddressInstalls) {
    CatalogueObject object = moduleObject();
    object.objectSize = std::to_string(m_package.size());
    object.backupUrl = url("/mirror/Module.pkg");
    addSiteFile("mirror/Module.pkg", m_package);
    Fault endless;
    endless.chunked = true;
    endless.body = m_package + std::string(4 << 20, 'x');
    m_site->setFault("/pkgs/Module.pkg", endless);
    run(signedWith({object}, true));
    expectCompletedRun();
    EXPECT_TRUE(traced("grew past the " + object.objectSize + " bytes allowed: stopped"));
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "4", "3", "0"}));
    EXPECT_EQ(m_site->hits("/mirror/Module.pkg"), 1u);
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// An announced length larger than objectSize stops the download before anything is written:
// no stream folder is even made, and the download is reported as failed.
TEST_F(Integrity, AnnouncedLengthOverTheSizeIsStoppedBeforeAnyByte) {
    CatalogueObject object = moduleObject();
    object.objectSize = std::to_string(m_package.size() - 1);
    run(signedWith({object}, true));
    expectCompletedRun();
    EXPECT_TRUE(traced("announces " + std::to_string(m_package.size()) + " bytes, more than the " +
                       object.objectSize + " allowed: stopped"));
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "4"}));
    // The reports' replies have folders of their own; the package has none.
    for (const auto& entry : treeOf(m_tmpdir)) {
        EXPECT_TRUE(entry.find('/') == std::string::npos ||
                    entry.substr(entry.find('/') + 1) == "clientinfo" ||
                    entry.substr(entry.find('/') + 1) == "installlog")
            << entry;
    }
    EXPECT_EQ(treeOf(m_tmpdir).size(), 2 * 3u) << "three replies, three folders, no other";
    expectWrittenOnly({});
}

// A signed catalogue past its expireDate is refused with 500: no report, no download.
TEST_F(Integrity, ExpiredCatalogueIsRefusedWith500) {
    const CatalogueObject object = moduleObject();
    run(signedWith({object}, true, "<expireDate>2020-06-30T00:00:00Z</expireDate>"));
    EXPECT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "500");
    EXPECT_TRUE(m_run.noted("GetUninstalledCnt -1"));
    EXPECT_TRUE(traced("[A] axinfo refused: it expired at 2020-06-30T00:00:00Z"));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(m_site->hits("/pkgs/Module.pkg"), 0u);
    expectWrittenOnly({});
}

// A catalogue written as the suite has always written them (SHA-1 hash list, no objectSize, no
// expireDate) gives the page exactly the callbacks, and the site exactly the reports, it always
// did.
TEST_F(Integrity, OldCatalogueGivesTheSameCallbacksAndReports) {
    CatalogueObject object = moduleObject();
    object.objectHash = COpensslHelper().HashFile("SHA1", m_siteRoot + "/pkgs/Module.pkg");
    run(signedAxinfo(listingDigests({object})));
    const std::string list =
        "QM_setInstallList [{\"name\":\"Module\",\"objectName\":\"Module\","
        "\"displayName\":\"Module\",\"description\":\"e2e object Module\",\"status\":\"";
    const Lines configured = {
        "SetConfigure browser 0",
        "SetConfigure domain 0",
        "SetConfigure clientinfosendurl 0",
        "SetConfigure installlogsendurl 0",
        "SetConfigure selectobject 0",
        "SetConfigure axinfo 0",
        "GetUninstalledCnt 1",
    };
    const Lines page = m_run.pageWithoutProgress();
    ASSERT_GT(page.size(), configured.size());
    EXPECT_EQ(Lines(page.begin(), page.begin() + 7), configured);
    EXPECT_EQ(m_run.fromShow(), (Lines{
                                    list + "ready\"}]",
                                    "Show 0",
                                    "QM_setInstallMessage Downloading...",
                                    "QM_setInstallStage 1/1",
                                    list + "download\"}]",
                                    "QM_setInstallMessage Installing...",
                                    list + "working\"}]",
                                    list + "success\"}]",
                                    list + "success\"}]",
                                    "QM_setInstallMessage Completed...",
                                    "QM_complete",
                                }));
    const auto all = reports();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].kind, "clientinfo");
    const char* const expected[][2] = {
        {"2", "다운로드 요청"}, {"3", "다운로드 성공"}, {"0", "설치성공"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i + 1].kind, "installlog");
        EXPECT_EQ(all[i + 1].fields.at("objectName"), "Module");
        EXPECT_EQ(all[i + 1].fields.at("objectCLSID"), "application/x-qm-e2e-module");
        EXPECT_EQ(all[i + 1].fields.at("resultCode"), expected[i][0]);
        EXPECT_EQ(all[i + 1].message, expected[i][1]);
    }
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

}  // namespace
}  // namespace quillmar::e2e
