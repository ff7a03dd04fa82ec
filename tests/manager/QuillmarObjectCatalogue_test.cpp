// Catalogue processing: the signed document, classification, selection, the install list and
// the page's questions about the catalogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/manager/ManagerHarness.h"
#include "tests/manager/SignedCatalogue.h"
#include "tests/support/TempDir.h"

namespace {

using Access = QuillmarObjectTestAccess;
using ObjectInfo::CObjectInfo;

std::vector<std::string> names(const std::vector<CObjectInfo*>& list) {
    std::vector<std::string> out;
    for (CObjectInfo* o : list) out.push_back(o->GetObjectName());
    return out;
}

std::vector<int> statuses(const std::vector<CObjectInfo*>& list) {
    std::vector<int> out;
    for (CObjectInfo* o : list) out.push_back(o->GetStatus());
    return out;
}

CatalogueEntry object(const std::string& name, bool optional = false) {
    CatalogueEntry o{name, "application/x-" + name};
    o.downloadUrl = "http://127.0.0.1/" + name + ".pkg";
    o.optional = optional;
    return o;
}

// Each test gets a fresh harness, and with it a new manager and an empty plug-in list "[]".
class CatalogueTest : public ::testing::Test {
protected:
    ManagerHarness h;
    QuillmarObject& m() { return *h.manager; }
};

TEST_F(CatalogueTest, SignedAxinfoIsVerifiedAndProcessed) {
    // The browser is configured first, as load does for unsigned catalogues.
    ASSERT_EQ(m().SetConfigure("browser", "safari/6.0.5"), 0);
    const std::string signedText = signWithTrustedSigner(catalogueXml({object("A"), object("B")}));
    // The signed text goes through SetConfigure, which checks the signature before processing;
    // with nothing in the plug-in list, both objects count as uninstalled.
    EXPECT_EQ(m().SetConfigure("axinfo", signedText), 0);
    EXPECT_EQ(names(Access::objects(m())), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(m().GetUninstalledCnt(-1), 2);
}

// The document is parsed from the bytes whose signature was checked: nothing is written to
// the temporary folder, so nothing there can be swapped, and a missing one changes nothing.
TEST_F(CatalogueTest, DocumentIsNeverWrittenOut) {
    quillmar::testing::TempDir tmp;
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because setenv may overwrite the storage that getenv returned.
    const std::string savedTmpdir = saved != nullptr ? saved : "";
    ASSERT_EQ(m().SetConfigure("browser", "safari/6.0.5"), 0);
    const std::string axinfo = signWithTrustedSigner(catalogueXml({object("A")}));

    setenv("TMPDIR", tmp.path().c_str(), 1);
    EXPECT_EQ(m().SetConfigure("axinfo", axinfo), 0);
    // An empty folder after the call shows that the document was never written.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    EXPECT_EQ(names(Access::objects(m())), std::vector<std::string>{"A"});

    // A TMPDIR that does not exist makes no difference either.
    setenv("TMPDIR", (tmp.path() + "/missing").c_str(), 1);
    EXPECT_EQ(m().SetConfigure("axinfo", signWithTrustedSigner(catalogueXml({object("B")}))), 0);
    EXPECT_EQ(names(Access::objects(m())), std::vector<std::string>{"B"});

    // TMPDIR is restored, or removed if it was unset, so later tests see it as before.
    if (saved != nullptr) {
        setenv("TMPDIR", savedTmpdir.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST_F(CatalogueTest, BadSignaturesReturnTheirCodesAndChangeNothing) {
    ASSERT_EQ(m().SetConfigure("browser", "safari/6.0.5"), 0);
    ASSERT_EQ(m().SetConfigure("axinfo", signWithTrustedSigner(catalogueXml({object("A")}))), 0);

    // 100 for text that is not DER PKCS#7, and a code in the 300 range for a stranger's signature;
    // neither replaces A.
    EXPECT_EQ(m().SetConfigure("axinfo", "bm90IGEgc2lnbmF0dXJl"), 100);  // not DER PKCS#7
    const int stranger = m().SetConfigure("axinfo", signWithStranger(catalogueXml({object("X")})));
    EXPECT_GT(stranger, 300);
    EXPECT_LT(stranger, 400);
    EXPECT_EQ(names(Access::objects(m())), std::vector<std::string>{"A"});
}

// A signed document past its expireDate, or whose expireDate does not read, is refused with 500
// like a bad signature: nothing of it is loaded and the catalogue stays as it was. One still
// valid loads as any other.
TEST_F(CatalogueTest, ExpireDateRefusesPassedAndUnreadableDocumentsWith500) {
    ASSERT_EQ(m().SetConfigure("browser", "safari/6.0.5"), 0);
    ASSERT_EQ(m().SetConfigure("axinfo", signWithTrustedSigner(catalogueXml({object("A")}))), 0);
    // A snapshot to compare against after each refusal.
    const std::string before = m().GetAxInfo();
    const std::string document = catalogueXml({object("X")}, "other.test");

    // The refused forms include a date-time without an offset, even one far ahead, and a date that
    // does not exist, 2099-02-30.
    for (const char* element :
         {"<expireDate>2001-01-01</expireDate>", "<expireDate>2001-01-01T00:00:00Z</expireDate>",
          "<expireDate></expireDate>", "<expireDate>2099-02-30</expireDate>",
          "<EXPIREDATE>next year</EXPIREDATE>", "<expireDate>2099-01-01T00:00:00</expireDate>"}) {
        const std::string xml = quillmar::testing::withHeaderElement(document, element);
        EXPECT_EQ(m().SetConfigure("axinfo", signWithTrustedSigner(xml)),
                  QuillmarObject::AXINFO_EXPIRED)
            << element;
        EXPECT_EQ(m().GetAxInfo(), before) << element;
    }
    m().SetDefaultDomain("http://x.example.com/");
    // The refused documents name other.test, so accepting an example.com address shows that the
    // first document's header still applies; the trailing slash is dropped.
    EXPECT_EQ(Access::defaultDomain(m()), "http://x.example.com") << "the header was kept";

    // A date, or a date-time with an offset, that is still ahead loads normally and replaces the
    // catalogue.
    for (const char* element : {"<expireDate>2999-12-31</expireDate>",
                                "<expireDate>2999-12-31T23:59:59+09:00</expireDate>"}) {
        const std::string xml = quillmar::testing::withHeaderElement(document, element);
        EXPECT_EQ(m().SetConfigure("axinfo", signWithTrustedSigner(xml)), 0) << element;
        EXPECT_EQ(names(Access::objects(m())), std::vector<std::string>{"X"}) << element;
    }
}

TEST_F(CatalogueTest, RefusedDocumentsLeaveTheCatalogueUnchanged) {
    h.load({object("A"), object("B")});
    const std::string before = m().GetAxInfo();
    ASSERT_EQ(m().GetUninstalledCnt(-1), 2);

    // processXml skips the signature check, so these exercise the document checks alone.
    const std::string refused[] = {
        catalogueXml({object("X")}, "other.test", nullptr, "2.1"),    // wrong generation
        "<?xml version=\"1.0\"?><MacPluginInstallInfo><version>2.2",  // unparsable
        catalogueXml({}, "other.test"),                               // no object
    };
    for (const std::string& xml : refused) {
        h.processXml(xml);
        EXPECT_EQ(m().GetAxInfo(), before);
        EXPECT_EQ(m().GetUninstalledCnt(-1), 2);
    }
    // The header stayed too: relative URLs still get the first document's allowed domain.
    m().SetDefaultDomain("http://x.example.com/");
    EXPECT_EQ(Access::defaultDomain(m()), "http://x.example.com");
}

TEST_F(CatalogueTest, UnusablePluginListStopsProcessing) {
    h.load({object("A")});
    // An empty list, unparsable JSON and an entry whose name is not a string each stop processing,
    // leaving A.
    for (const std::string list : {"", "{not json", "[{\"name\":1,\"mimetypes\":[]}]"}) {
        h.pluginList = list;
        h.processXml(catalogueXml({object("X"), object("Y")}));
        EXPECT_EQ(names(Access::objects(m())), std::vector<std::string>{"A"}) << list;
    }
}

TEST_F(CatalogueTest, ClassificationAgainstThePluginList) {
    h.pluginList = "[" + pluginJson("application/x-Current", "1.0.0.2") + "," +
                   pluginJson("application/x-Older", "1.0.0.1") + "," +
                   pluginJson("application/x-Forced", "2.0") + "]";
    m().SetConfigure("forceinstall", "Forced");
    h.load({object("Current"), object("Older"), object("Missing"), object("Forced")}, "all");

    using Q = QuillmarObject;
    EXPECT_EQ(statuses(Access::objects(m())),
              (std::vector<int>{Q::PS_SUCCESS, Q::PS_READY, Q::PS_READY, Q::PS_READY}));
    const auto objects = Access::objects(m());
    EXPECT_FALSE(objects[0]->IsForceInstall());
    EXPECT_TRUE(objects[3]->IsForceInstall());
    // An installed object that needs an update sets updated; the next test shows that a merely
    // missing object does not.
    EXPECT_TRUE(Access::updated(m()));
    EXPECT_EQ(names(Access::installObjects(m())),
              (std::vector<std::string>{"Older", "Missing", "Forced"}));
}

TEST_F(CatalogueTest, MissingObjectsDoNotMarkAnUpdate) {
    h.load({object("Missing")});
    EXPECT_FALSE(Access::updated(m()));
}

TEST_F(CatalogueTest, SelectionBuildsTheInstallListInDocumentOrder) {
    // C is present at version 9, so it never enters the install list.
    h.pluginList = "[" + pluginJson("application/x-C", "9") + "]";
    h.load({object("A"), object("B", true), object("C"), object("D", true)});
    struct Case {
        std::string select;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {"A"}},                      // required only; C is installed
        {"all", {"A", "B", "D"}},         // optional too; installed C still left out
        {"D , B,, nothing", {"B", "D"}},  // names in any order keep document order
        {"c", {}},                        // names are case-sensitive
    };
    for (const Case& c : cases) {
        m().SetConfigure("selectobject", c.select);
        EXPECT_EQ(names(Access::installObjects(m())), c.expected) << c.select;
        // Every selection recounts the stages: the total is the list length, and the current stage
        // returns to 1.
        EXPECT_EQ(Access::totalStage(m()), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Access::currentStage(m()), 1);
    }
}

TEST_F(CatalogueTest, UninstalledCountPerType) {
    // -1 is returned before any catalogue is loaded.
    EXPECT_EQ(m().GetUninstalledCnt(-1), -1);  // nothing loaded yet
    h.pluginList = "[" + pluginJson("application/x-A", "9") + "]";
    h.load({object("A"), object("B"), object("C", true)}, "B");
    // B and C are missing; the argument -1 counts every object regardless of selection or type.
    EXPECT_EQ(m().GetUninstalledCnt(-1), 2);  // unselected C counts too
    // The required B and the optional C fall one into each of types 0 and 1; a type no object has,
    // such as 7, counts 0.
    EXPECT_EQ(m().GetUninstalledCnt(0), 1);
    EXPECT_EQ(m().GetUninstalledCnt(1), 1);
    EXPECT_EQ(m().GetUninstalledCnt(7), 0);
}

TEST_F(CatalogueTest, InstallListJson) {
    CatalogueEntry a = object("A");
    a.displayName = "Alpha";
    a.description = "first";
    CatalogueEntry b = object("B");
    b.displayName = "B \"quoted\" \\ \t 한글";
    b.description = "\b\x01\x7f";
    h.load({a, b});
    EXPECT_EQ(
        m().generateInstallListJSON(),
        "[{\"name\":\"Alpha\",\"objectName\":\"A\",\"displayName\":\"Alpha\","
        "\"description\":\"first\",\"status\":\"ready\"},"
        "{\"name\":\"B \\\"quoted\\\" \\\\ \\t 한글\",\"objectName\":\"B\","
        "\"displayName\":\"B \\\"quoted\\\" \\\\ \\t 한글\",\"description\":\"\\b\\u0001\x7f\","
        "\"status\":\"ready\"}]");
    // No object is named "none", so nothing is selected and the list is empty.
    m().SetConfigure("selectobject", "none");
    EXPECT_EQ(m().generateInstallListJSON(), "[]");
}

TEST_F(CatalogueTest, GetAxInfoDescribesEveryApplicableObject) {
    // Before any catalogue, the description is an empty JSON array followed by a line feed.
    EXPECT_EQ(m().GetAxInfo(), "[]\n");
    CatalogueEntry a = object("A");
    a.hashCheck = "confirm";
    h.pluginList = "[" + pluginJson("application/x-A", "1.0.0.2") + "]";
    h.load({a});
    const std::string info = m().GetAxInfo();
    for (const char* member :
         {"\"installstate\" : true", "\"forceinstall\" : \"false\"", "\"hashcheck\" : 2",
          "\"objecttype\" : 0", "\"version\" : 3", "\"objectclsid\" : \"application/x-A\"",
          "\"browsertype\" : \"-1\"", "\"systemtype\" : 0"}) {
        EXPECT_NE(info.find(member), std::string::npos) << member << "\n" << info;
    }
}

TEST_F(CatalogueTest, ShowWithNothingToInstallCompletesAtOnce) {
    // The only object is optional, and the default selection takes required ones only, so there is
    // nothing to install.
    h.load({object("Opt", true)});
    h.clearEvents();
    EXPECT_EQ(m().Show(), 0);
    EXPECT_EQ(h.events(),
              (std::vector<std::string>{"QM_setInstallMessage Completed...", "QM_complete"}));
}

TEST_F(CatalogueTest, ShowBeforeTheCatalogueIsNotReady) {
    // Before a catalogue is loaded, Show refuses with -1.
    EXPECT_EQ(m().Show(), -1);
}

TEST_F(CatalogueTest, ShowStartsARunOnceAndRefusesASecondWhileInFlight) {
    m().SetConfigure("clientinfosendurl", "http://127.0.0.1/client");
    h.load({object("A")});
    h.clearEvents();
    EXPECT_EQ(m().Show(), 0);
    const std::vector<std::string> events = h.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("QM_setInstallList [{", 0), 0u);
    EXPECT_EQ(events[1], "clientinfo");
    // The browser version from "safari/6.0.5" is sent with its dots percent-encoded.
    EXPECT_EQ(h.lastRequest().rfind("http://127.0.0.1/client?browserInfo=6%2E0%2E5", 0), 0u);
    EXPECT_EQ(Access::status(m()), QuillmarObject::STATUS_CLIENT_INFO);

    h.clearEvents();
    // While the client information request is out, a second Show returns -1, adds no events and
    // leaves the status unchanged.
    EXPECT_EQ(m().Show(), -1);
    EXPECT_TRUE(h.events().empty());
    EXPECT_EQ(Access::status(m()), QuillmarObject::STATUS_CLIENT_INFO);
}

// While a run is in flight a new selection is taken and kept: the run under way keeps its list,
// so every download stays bound to the object it was requested for, and the next Show starts
// from the new one. A new catalogue is still refused.
TEST_F(CatalogueTest, SelectionDuringARunIsKeptForTheNextRunAndACatalogueIsRefused) {
    m().SetConfigure("clientinfosendurl", "http://127.0.0.1/client");
    h.load({object("A"), object("B")}, "A");
    ASSERT_EQ(m().Show(), 0);
    EXPECT_EQ(m().SetConfigure("selectobject", ""), 0);
    EXPECT_EQ(m().SetConfigure("selectobject", "B,A"), 0);
    // During a run, a new catalogue is refused with -1 before its signature is looked at.
    EXPECT_EQ(m().SetConfigure("axinfo", "not even signed"), -1) << "refused before its check";
    EXPECT_EQ(names(Access::installObjects(m())), std::vector<std::string>{"A"});

    // The reply file answers the client information request with a result and a client sequence
    // number.
    TempFile reply("result=true&clientSeq=1");
    h.complete(true, reply.path());  // client information
    h.complete(true, "");            // "download requested"
    EXPECT_EQ(h.lastRequest().rfind("http://127.0.0.1/A.pkg?", 0), 0u) << h.lastRequest();
    h.complete(false, "");  // the download fails
    h.complete(true, "");   // its report; no backup: the run ends
    // The run ended with A alone, and no request ever named B.pkg.
    ASSERT_EQ(h.events().back(), "QM_complete");
    for (const std::string& request : h.requests()) {
        EXPECT_EQ(request.find("B.pkg"), std::string::npos) << request;
    }
    EXPECT_EQ(names(Access::installObjects(m())), std::vector<std::string>{"A"});

    // The next Show rebuilds the list from the newest selection, "B,A", in document order.
    EXPECT_EQ(m().Show(), 0);
    EXPECT_EQ(names(Access::installObjects(m())), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
