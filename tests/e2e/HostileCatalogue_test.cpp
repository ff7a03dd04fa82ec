// Hostile catalogues and plug-in lists from the page, through quillmar-host and quillmar-site:
// whatever the page hands over, the plug-in answers with the right code, runs nothing it should
// not and writes nothing outside the temporary folders.
#include <openssl/pkcs7.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <sstream>

#include "tests/e2e/Scenario.h"
#include "tests/support/TestPki.h"

namespace quillmar::e2e {
namespace {

class HostileCatalogue : public Scenario {
protected:
    // One object whose package is on the site, so a catalogue that wrongly passed would
    // install it.
    std::vector<CatalogueObject> oneObject() {
        CatalogueObject object;
        object.name = "Module";
        object.downloadUrl = "/pkgs/Module.pkg";
        object.objectHash = addPackage("pkgs/Module.pkg", "Module");
        return {object};
    }

    // The page's catalogue was refused or unusable: no report and no download was asked for,
    // Show answered not ready, and nothing was installed.
    void expectNothingHappened() {
        EXPECT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
        EXPECT_TRUE(m_run.noted("GetUninstalledCnt -1")) << m_run.process.out;
        EXPECT_TRUE(m_run.noted("Show -1")) << m_run.process.out;
        EXPECT_EQ(m_site->hits("/clientinfo"), 0u);
        EXPECT_EQ(m_site->hits("/pkgs/Module.pkg"), 0u);
        EXPECT_TRUE(reports().empty());
        expectWrittenOnly({});
    }

    // The demo signer's message with `change` applied to the parsed PKCS#7 structure.
    std::string reshapedMessage(const std::string& der, void (*change)(PKCS7*)) {
        const unsigned char* in = reinterpret_cast<const unsigned char*>(der.data());
        PKCS7* message = d2i_PKCS7(nullptr, &in, static_cast<long>(der.size()));
        EXPECT_NE(message, nullptr);
        if (message == nullptr) return "";
        change(message);
        const std::string out = TestPki::toDer(message);
        PKCS7_free(message);
        return out;
    }
};

// A catalogue signed by a signer of another root is refused with 300 + the chain error.
TEST_F(HostileCatalogue, SignedUnderAnotherRootIsRefused) {
    TestPki::Identity root = TestPki::makeRoot("Stranger Root");
    TestPki::Identity signer = TestPki::makeIssued("Stranger Signer", root);
    const std::string der =
        TestPki::signDer(catalogueXml(listingDigests(oneObject())), signer, {root.cert.get()});
    run(base64(der));
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "319");  // self-signed certificate in the chain
    expectNothingHappened();
}

// A catalogue changed after signing (one byte of an object name) fails its digest: 400.
TEST_F(HostileCatalogue, TamperedAfterSigningIsRefused) {
    std::string der = signWithDemoSigner(catalogueXml(listingDigests(oneObject())));
    const auto at = der.find("<objectName>Module");
    ASSERT_NE(at, std::string::npos);
    der[at + 12] = 'N';
    run(base64(der));
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "400");
    expectNothingHappened();
}

// PKCS#7 plain data (no signature at all) is not taken as verified: 200.
TEST_F(HostileCatalogue, NotSignedDataIsRefused) {
    const std::string xml = catalogueXml(listingDigests(oneObject()));
    PKCS7* message = PKCS7_new();
    PKCS7_set_type(message, NID_pkcs7_data);
    ASN1_OCTET_STRING_set(message->d.data, reinterpret_cast<const unsigned char*>(xml.data()),
                          static_cast<int>(xml.size()));
    const std::string der = TestPki::toDer(message);
    PKCS7_free(message);
    run(base64(der));
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "200");
    expectNothingHappened();
}

// Signed data whose signer set is present but empty carries no signature: 200, never 0.
TEST_F(HostileCatalogue, EmptySignerSetIsRefused) {
    const std::string der = reshapedMessage(
        signWithDemoSigner(catalogueXml(listingDigests(oneObject()))), [](PKCS7* message) {
            STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(message);
            while (sk_PKCS7_SIGNER_INFO_num(infos) > 0) {
                PKCS7_SIGNER_INFO_free(sk_PKCS7_SIGNER_INFO_pop(infos));
            }
        });
    run(base64(der));
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "200");
    expectNothingHappened();
}

// A well-signed catalogue of a generation the plug-in does not know is not used.
TEST_F(HostileCatalogue, UnknownGenerationIsNotUsed) {
    Catalogue unknown = listingDigests(oneObject());
    unknown.generation = "9.9";
    run(base64(signWithDemoSigner(catalogueXml(unknown))));
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "0");
    // No parser reads a generation it does not know: the load makes no record, which is a parse
    // failure, and never gets as far as the generation check.
    EXPECT_TRUE(m_run.traced("TODO:[A] axinfo xml parse fail !\n")) << m_run.process.out;
    EXPECT_FALSE(m_run.traced("TODO:[A] wrong version axinfo xml used")) << m_run.process.out;
    expectNothingHappened();
}

// A signed catalogue nested a hundred thousand elements deep is a parse failure, not a crash.
TEST_F(HostileCatalogue, DeeplyNestedDocumentIsAParseFailure) {
    std::string xml = catalogueXml(listingDigests(oneObject()));
    const std::size_t depth = 100000;
    std::string nest;
    nest.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i) nest += "<a>";
    for (std::size_t i = 0; i < depth; ++i) nest += "</a>";
    xml.insert(xml.find("<object>"), nest);
    run(base64(signWithDemoSigner(xml)));
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "0");
    EXPECT_NE(m_run.process.out.find("TODO:[A] axinfo xml parse fail !"), std::string::npos);
    expectNothingHappened();
}

// A catalogue of a hundred thousand optional objects is judged whole; the one required object
// is installed and the run ends as usual.
TEST_F(HostileCatalogue, HundredThousandObjectsStillInstallTheRequiredOne) {
    const auto required = oneObject();
    std::string xml = catalogueXml(listingDigests(required));
    std::ostringstream many;
    for (int i = 0; i < 100000; ++i) {
        many << "<object type=\"Option\"><objectMIMEType>application/x-q-" << i
             << "</objectMIMEType><objectName>o" << i
             << "</objectName><downloadURL>/pkgs/none.pkg</downloadURL><objectVersion>1"
                "</objectVersion><platformMajor>-1</platformMajor><platformMinor>-1"
                "</platformMinor><systemType>-1</systemType><browserType>safari</browserType>"
                "<browserVersion>-1</browserVersion></object>\n";
    }
    xml.insert(xml.find("</MacPluginInstallInfo>"), many.str());
    RunOptions slow;
    slow.timeoutSeconds = 600;
    slow.selectObject = "";  // the required object alone
    slow.askAxInfo = false;
    run(base64(signWithDemoSigner(xml)), slow);
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "0");
    EXPECT_TRUE(m_run.noted("GetUninstalledCnt 100001")) << m_run.process.err;
    expectCompletedRun();
    EXPECT_EQ(m_site->hits("/pkgs/none.pkg"), 0u);
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// A plug-in list the plug-in cannot read stops the catalogue's processing; nothing is
// installed.
struct UnreadablePluginListCase {
    const char* name;
    const char* pluginList;  // what pluginInfo2JSON returns, as JavaScript
};

// Test names print the case by its name.
void PrintTo(const UnreadablePluginListCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadablePluginList : public HostileCatalogue,
                             public ::testing::WithParamInterface<UnreadablePluginListCase> {};

TEST_P(UnreadablePluginList, StopsProcessing) {
    RunOptions options;
    options.pluginList = GetParam().pluginList;
    run(signedAxinfo(listingDigests(oneObject())), options);
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "0");
    expectNothingHappened();
}

INSTANTIATE_TEST_SUITE_P(
    HostileCatalogue, UnreadablePluginList,
    ::testing::Values(UnreadablePluginListCase{"PluginListThatIsNotJsonStopsProcessing",
                                               "'[{\"name\": \"unfinished'"},
                      // Numbers where the plug-in list holds strings make the list unusable.
                      UnreadablePluginListCase{
                          "PluginListWithNumbersForStringsStopsProcessing",
                          "JSON.stringify([{name: 1, filename: 2, description: 3, version: 4.5, "
                          "mimetypes: [6, 'application/x-qm-e2e-module']}])"}),
    [](const ::testing::TestParamInfo<UnreadablePluginListCase>& info) { return info.param.name; });

// A 50 MB plug-in list is read whole, and the run installs what it does not list.
TEST_F(HostileCatalogue, FiftyMegabytePluginListIsRead) {
    RunOptions slow;
    slow.timeoutSeconds = 600;
    slow.pluginList =
        "(function () { var d = new Array(1024 * 1024 + 1).join('d'), list = [];"
        " for (var i = 0; i < 50; i++) list.push({name: 'p' + i, filename: 'f', description: d,"
        " version: '1', mimetypes: ['application/x-other-' + i]});"
        " return JSON.stringify(list); })()";
    run(signedAxinfo(listingDigests(oneObject())), slow);
    EXPECT_EQ(m_run.valueOf("SetConfigure axinfo"), "0");
    EXPECT_TRUE(m_run.noted("GetUninstalledCnt 1")) << m_run.process.out.substr(0, 4000);
    expectCompletedRun();
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// The page answers the plug-in's confirmation question itself: in "confirm" mode a package
// whose digest is not in the catalogue is installed although the browser would have said no.
// The question is only as trustworthy as the page that asks it.
TEST_F(HostileCatalogue, PageAnswersTheConfirmationItself) {
    CatalogueObject object = oneObject().front();
    object.objectHash = std::string(40, 'f');  // not the package's digest
    object.check = "confirm";
    RunOptions options;
    options.prelude =
        "window.confirm = function () { return true; };\n"
        "function confirm() { return true; }";
    options.hostArguments = {"--confirm", "no"};
    run(signedAxinfo(listingDigests({object})), options);
    expectCompletedRun();
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// Install states come from the page's plug-in list. An honest list that shows a newer version
// installed protects against an older signed catalogue; a page that lists nothing gets the
// older package installed again (rollback by a hostile page).
TEST_F(HostileCatalogue, InstallStateIsThePagesWord) {
    CatalogueObject older = oneObject().front();
    older.version = "1,0,0,0";
    const std::string axinfo = signedAxinfo(listingDigests({older}));
    RunOptions page;
    page.pluginList =
        "JSON.stringify([{name: 'Module', filename: 'Module.plugin', description: '', "
        "version: '2.0.0.0', mimetypes: ['application/x-qm-e2e-module']}])";
    run(axinfo, page);
    EXPECT_TRUE(m_run.noted("GetUninstalledCnt 0")) << m_run.process.out;
    EXPECT_TRUE(installedFile("Module").empty());

    page.pluginList = "'[]'";
    run(axinfo, page);
    expectCompletedRun();
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// A same-user process swapped an unsigned catalogue into the temporary file that the verified
// one was written to before being read back by name. The verified bytes are now parsed where
// they were verified: every name made in TMPDIR during a whole run (watched with inotify, so
// none is missed however briefly it lived) is a download folder, never a catalogue.
TEST_F(HostileCatalogue, NoCatalogueFileExistsToBeSwapped) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, m_tmpdir.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    run(signedAxinfo(listingDigests(oneObject())));
    std::vector<std::string> made;
    alignas(inotify_event) char buf[65536];
    for (ssize_t got; (got = read(watch, buf, sizeof buf)) > 0;) {
        for (char* at = buf; at < buf + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0) made.push_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    expectCompletedRun();
    EXPECT_TRUE(m_run.noted("SetConfigure axinfo 0"));
    EXPECT_EQ(installedFile("Module"), "payload Module");
    EXPECT_FALSE(made.empty()) << "the download folder is watched too";
    for (const auto& name : made) EXPECT_EQ(name.rfind("QM.", 0), 0u) << name;
    expectWrittenOnly({"Module"});
}

}  // namespace
}  // namespace quillmar::e2e
