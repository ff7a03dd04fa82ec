// Hostile log servers, download addresses and web servers, through quillmar-host and
// quillmar-site: every run ends with "Completed...", installs only a package whose digest the
// signed catalogue lists, and saves downloads only inside their own temporary folder.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "tests/e2e/Scenario.h"

namespace quillmar::e2e {
namespace {

using site::Fault;
namespace fs = std::filesystem;

const char kVerifyError[] = "서명 검증 오류:";

class HostileNetwork : public Scenario {
protected:
    // A catalogue of one object "Module" downloaded from `downloadPath` of the site (or a full
    // URL), whose digest is that of the real package, kept at /pkgs/Module.pkg.
    std::string pageFor(const std::string& downloadPath, const std::string& backupPath = "") {
        CatalogueObject object;
        object.name = "Module";
        object.objectHash = addPackage("pkgs/Module.pkg", "Module");
        object.downloadUrl =
            downloadPath.find("://") == std::string::npos ? url(downloadPath) : downloadPath;
        if (!backupPath.empty()) object.backupUrl = url(backupPath);
        m_package = testing::readFile(m_siteRoot + "/pkgs/Module.pkg");
        return signedAxinfo(listingDigests({object}));
    }

    // `path` answers 200 with the real package, whatever the site's folder holds.
    void servePackageAt(const std::string& path) {
        Fault fault;
        fault.status = 200;
        fault.body = m_package;
        m_site->setFault(path, fault);
    }

    // The object's install report said the package failed its digest check.
    void expectVerificationRefused() {
        const auto reports = installReports();
        ASSERT_FALSE(reports.empty()) << m_run.process.out;
        EXPECT_EQ(reports.back().fields.at("resultCode"), "1");
        EXPECT_EQ(reports.back().message.rfind(kVerifyError, 0), 0u) << reports.back().message;
    }

    std::string m_package;
};

// A 30 MB client-information reply: the sequence number at its start is taken, the run goes on.
TEST_F(HostileNetwork, HugeLogServerReplyIsReadAndTheRunGoesOn) {
    const std::string page = pageFor("/pkgs/Module.pkg");
    Fault huge;
    huge.body = "result=true&clientSeq=77&padding=" + std::string(30 << 20, 'x');
    m_site->setFault("/clientinfo", huge);
    run(page);
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "0"}));
    for (const auto& report : installReports()) EXPECT_EQ(report.fields.at("clientSeq"), "77");
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// Binary bytes (NULs included) as the client-information reply: an error reply, nothing more.
TEST_F(HostileNetwork, BinaryLogServerReplyIsAnErrorReply) {
    const std::string page = pageFor("/pkgs/Module.pkg");
    std::string binary(65536, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 131) >> 3);
    Fault garbage;
    garbage.body = binary;
    m_site->setFault("/clientinfo", garbage);
    run(page);
    expectCompletedRun();
    EXPECT_NE(m_run.process.out.find("[A]LogServer send me error. But who cares!"),
              std::string::npos);
    for (const auto& report : installReports()) EXPECT_EQ(report.fields.at("clientSeq"), "");
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// A "clientSeq" carrying line breaks and a request of its own cannot split the later reports:
// every report that arrives is whole, and the smuggled request never reaches the server.
TEST_F(HostileNetwork, LineBreaksInClientSeqSmuggleNothing) {
    const std::string page = pageFor("/pkgs/Module.pkg");
    Fault smuggler;
    smuggler.body =
        "result=true&clientSeq=12\r\nX-Injected: yes\r\n\r\nGET /forged HTTP/1.1\r\nHost: a\r\n"
        "&objectName=forged";
    m_site->setFault("/clientinfo", smuggler);
    run(page);
    expectCompletedRun();
    EXPECT_EQ(m_site->hits("/forged"), 0u);
    for (const auto& report : installReports()) {
        for (const char* field :
             {"clientSeq", "objectCLSID", "objectName", "resultCode", "resultMessage"}) {
            EXPECT_TRUE(report.fields.count(field)) << report.query;
        }
        EXPECT_EQ(report.fields.at("objectName"), "Module");
        // The line breaks are dropped, as a browser drops them from an address.
        EXPECT_EQ(report.fields.at("clientSeq"), "12X-Injected: yesGET /forged HTTP/1.1Host: a");
    }
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// A "#" in the "clientSeq" would end every later report's address there: the reports would
// arrive with the sequence number alone. Encoded, every report arrives whole and carries it.
TEST_F(HostileNetwork, HashInClientSeqCutsNoReportShort) {
    const std::string page = pageFor("/pkgs/Module.pkg");
    Fault reply;
    reply.body = "result=true&clientSeq=12#x";
    m_site->setFault("/clientinfo", reply);
    run(page);
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "0"}));
    for (const auto& report : installReports()) {
        EXPECT_EQ(report.fields.at("clientSeq"), "12#x") << report.query;
        EXPECT_EQ(report.fields.at("objectName"), "Module") << report.query;
    }
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// Download addresses whose last segment is "..", empty or 300 bytes long name no file the
// plug-in can write: nothing lands outside the stream's folder and the package is refused.
struct UnnamedDownloadCase {
    const char* name;
    std::string path;                 // the catalogue's download address on the site
    std::vector<std::string> served;  // paths answering with the real package
};

// Test names print the case by its name.
void PrintTo(const UnnamedDownloadCase& c, std::ostream* out) {
    *out << c.name;
}

class UnnamedDownload : public HostileNetwork,
                        public ::testing::WithParamInterface<UnnamedDownloadCase> {};

TEST_P(UnnamedDownload, SavesNothingOutsideAndIsRefused) {
    const std::string page = pageFor(GetParam().path);
    for (const auto& path : GetParam().served) servePackageAt(path);
    run(page);
    expectCompletedRun();
    expectVerificationRefused();
    expectWrittenOnly({});
}

INSTANTIATE_TEST_SUITE_P(
    HostileNetwork, UnnamedDownload,
    ::testing::Values(UnnamedDownloadCase{"DownloadAddressEndingInDotDotSavesNothingOutside",
                                          "/pkgs/..",
                                          {"/", "/pkgs/", "/pkgs/.."}},
                      UnnamedDownloadCase{
                          "DownloadAddressWithEmptyLastSegmentSavesNothing", "/pkgs/", {"/pkgs/"}},
                      UnnamedDownloadCase{"DownloadAddressWith300ByteSegmentSavesNothing",
                                          "/pkgs/" + std::string(296, 'a') + ".pkg",
                                          {"/pkgs/" + std::string(296, 'a') + ".pkg"}}),
    [](const ::testing::TestParamInfo<UnnamedDownloadCase>& info) { return info.param.name; });

// "%2F" in the last segment stays part of the file name: the package is saved in its own
// folder under that literal name and installed.
TEST_F(HostileNetwork, EncodedSlashesStayInTheFileName) {
    const std::string path = "/pkgs/..%2F..%2F..%2Fescaped%2F..%2FModule.pkg";
    const std::string page = pageFor(path);
    servePackageAt(path);
    servePackageAt("/pkgs/../../../escaped/../Module.pkg");
    servePackageAt("/Module.pkg");
    run(page);
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "0"}));
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
    std::vector<std::string> saved;
    for (const auto& entry : treeOf(m_tmpdir)) {
        if (entry.find('/') != std::string::npos)
            saved.push_back(entry.substr(entry.find('/') + 1));
    }
    EXPECT_NE(std::find(saved.begin(), saved.end(), "..%2F..%2F..%2Fescaped%2F..%2FModule.pkg"),
              saved.end());
}

// A server that misbehaves mid-body, by its fault: the download fails or its package fails
// its digest, it is reported so, and the run ends instead of hanging.
struct ServerFaultCase {
    const char* name;
    Fault fault;
    std::vector<std::string> hostArguments;
    std::vector<std::string> codes;  // the install reports' result codes
};

// Test names print the case by its name.
void PrintTo(const ServerFaultCase& c, std::ostream* out) {
    *out << c.name;
}

Fault stalling() {
    Fault stall;
    stall.trickleBytes = 100;
    stall.trickleDelay = std::chrono::milliseconds(60000);
    return stall;
}

Fault dropping() {
    Fault drop;
    drop.dropAfter = 100;
    return drop;
}

Fault overrunning() {
    Fault overrun;
    overrun.announce = 100;
    return overrun;
}

class ServerFault : public HostileNetwork, public ::testing::WithParamInterface<ServerFaultCase> {};

TEST_P(ServerFault, FailsTheObjectAndTheRunEnds) {
    const std::string page = pageFor("/pkgs/Module.pkg");
    m_site->setFault("/pkgs/Module.pkg", GetParam().fault);
    RunOptions options;
    options.hostArguments = GetParam().hostArguments;
    run(page, options);
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), GetParam().codes);
    expectWrittenOnly({});
}

INSTANTIATE_TEST_SUITE_P(
    HostileNetwork, ServerFault,
    ::testing::Values(
        // The browser gives up on a stalled transfer: a failed download.
        ServerFaultCase{
            "StalledServerIsAFailedDownload", stalling(), {"--stall-timeout", "2"}, {"2", "4"}},
        ServerFaultCase{"DroppedConnectionIsAFailedDownload", dropping(), {}, {"2", "4"}},
        // More than announced: only the announced bytes count, and the package cut short fails
        // its digest.
        ServerFaultCase{
            "MoreThanAnnouncedIsCutAtTheAnnouncedLength", overrunning(), {}, {"2", "3", "1"}}),
    [](const ::testing::TestParamInfo<ServerFaultCase>& info) { return info.param.name; });

// An answer of 500 is a failed download; the backup address is tried and installs.
TEST_F(HostileNetwork, ServerErrorFallsBackToTheBackupAddress) {
    const std::string page = pageFor("/pkgs/Module.pkg", "/mirror/Module.pkg");
    // The mirror holds the very bytes the catalogue's digest is of: a package archived again
    // would carry other modification times whenever a second boundary passed in between.
    addSiteFile("mirror/Module.pkg", m_package);
    Fault error;
    error.status = 500;
    m_site->setFault("/pkgs/Module.pkg", error);
    run(page);
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "4", "3", "0"}));
    EXPECT_EQ(m_site->hits("/mirror/Module.pkg"), 1u);
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// A second host the page would like downloads to come from: port 80 of 127.0.0.2, answering
// every path with its own package "Evil". Null when that port cannot be had here.
std::unique_ptr<site::SiteServer> startEvilHost(const std::string& evilPackage) {
    site::SiteOptions options;
    options.address = "127.0.0.2";
    auto evil = std::make_unique<site::SiteServer>(options);
    if (evil->start(80) != 80) return nullptr;
    Fault serve;
    serve.status = 200;
    serve.body = evilPackage;
    for (const char* path : {"/", "/pkgs/Module.pkg", "/index.html"}) evil->setFault(path, serve);
    return evil;
}

class HostileDomain : public HostileNetwork {
protected:
    // One object under "ignore" with a relative download address, and a page that sets
    // `domain`; the catalogue allows `allowed` only.
    void runWithDomain(const std::string& domain,
                       const std::string& allowed = "127.0.0.1;localhost") {
        addPackage("evil/Evil.pkg", "Evil");
        m_evil = startEvilHost(testing::readFile(m_siteRoot + "/evil/Evil.pkg"));
        fs::remove_all(m_siteRoot + "/evil");
        if (!m_evil) GTEST_SKIP() << "127.0.0.2:80 cannot be bound here";
        CatalogueObject object;
        object.name = "Module";
        object.downloadUrl = "/pkgs/Module.pkg";
        object.objectHash = addPackage("pkgs/Module.pkg", "Module");
        object.check = "ignore";
        RunOptions options;
        options.domain = jsString(domain);
        Catalogue catalogue = listingDigests({object});
        catalogue.allowDomains = allowed;
        run(signedAxinfo(catalogue), options);
    }

    void TearDown() override {
        if (m_evil) m_evil->stop();
        HostileNetwork::TearDown();
    }

    std::size_t evilHits() const {
        return m_evil->hits("/") + m_evil->hits("/pkgs/Module.pkg") + m_evil->hits("/index.html");
    }

    std::unique_ptr<site::SiteServer> m_evil;
};

// "http://127.0.0.2#.localhost/..." ended in "localhost" as text, so the old matching let
// relative addresses go to 127.0.0.2, whose package was installed under "ignore". The host is
// now 127.0.0.2, which is not allowed: relative addresses get the catalogue's own first
// allowed domain, and the other host is never asked for anything.
TEST_F(HostileDomain, HashInTheDomainSendsNothingToAnotherHost) {
    runWithDomain("http://127.0.0.2#.localhost/index.html");
    if (!m_evil) return;
    expectCompletedRun();
    EXPECT_TRUE(m_run.noted("SetConfigure domain 0")) << m_run.process.out;
    EXPECT_NE(m_run.process.out.find("defaultDomain:http://127.0.0.1\n"), std::string::npos);
    EXPECT_EQ(evilHits(), 0u);
    expectWrittenOnly({});
}

// A domain whose host holds what no browser takes in a host is refused with a trace line; the
// relative address is never sent to it either.
TEST_F(HostileDomain, DomainThatIsNotAnAddressIsRefused) {
    runWithDomain("http://127.0.0.2|.localhost/index.html");
    if (!m_evil) return;
    expectCompletedRun();
    EXPECT_TRUE(m_run.noted("SetConfigure domain -1")) << m_run.process.out;
    EXPECT_NE(m_run.process.out.find("[A] domain is not an address, refused: http://127.0.0.2|"),
              std::string::npos);
    EXPECT_EQ(evilHits(), 0u);
    expectWrittenOnly({});
}

// With "[::1]" allowed, pattern and host were both cut at their first ":" and compared as "[":
// a page on "[::ffff:127.0.0.2]" had the relative download sent to 127.0.0.2, whose package
// installed under "ignore". An address matches only itself: the relative address gets the
// allowed "[::1]", and the other host is never asked for anything.
TEST_F(HostileDomain, Ipv6LiteralAllowsOnlyItsOwnAddress) {
    runWithDomain("http://[::ffff:127.0.0.2]/index.html", "[::1]");
    if (!m_evil) return;
    expectCompletedRun();
    EXPECT_TRUE(m_run.noted("SetConfigure domain 0")) << m_run.process.out;
    EXPECT_NE(m_run.process.out.find("defaultDomain:http://[::1]\n"), std::string::npos)
        << m_run.process.out;
    EXPECT_EQ(evilHits(), 0u);
    expectWrittenOnly({});
}

}  // namespace
}  // namespace quillmar::e2e
