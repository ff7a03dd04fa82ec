// Loading distribution documents: the header of every kind and generation, the records each
// generation's parser makes, and what broken or unusual documents give.
#include <gtest/gtest.h>

#include <memory>

#include "objectinfo/document/CLocalObjectInfoLoader.h"
#include "objectinfo/records/CObjectInfoNormal.h"
#include "objectinfo/parsers/CObjectNodeListParserFactory.h"
#include "objectinfo/parsers/CObjectNodeListParserV20.h"
#include "objectinfo/records/CObjectInfoV22.h"
#include "tests/support/TempDir.h"
#include "tests/objectinfo/TrackedRecords.h"

using namespace ObjectInfo;
using catalogue_test::namesOf;
using quillmar::testing::TempDir;

namespace {

// A document with the declaration, the root element and body inside it.
std::string document(const std::string& root, const std::string& body) {
    // The root name is used verbatim in both the opening and closing tags, so cases can vary its
    // case. The body goes in unescaped.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + body + "</" + root +
           ">\n";
}

// Holds one load's results and owns its records, which the destructor releases. result starts at
// -1, apart from the 0 and 1 that loads return here, so a load that never ran cannot pass.
struct Loaded {
    CDistributeInfo header;
    std::vector<CObjectInfo*> objects;
    int result = -1;
    ~Loaded() { CObjectInfo::Release(objects); }
};

// Loads the document from a file, and checks that the same bytes given as text (how the
// plug-in loads what it verified) make the same header and records.
void load(const std::string& text, Loaded& loaded) {
    // dir and its file go away when this helper returns, while loaded keeps the header and records
    // for the test to read afterwards.
    TempDir dir;
    CLocalObjectInfoLoader loader(dir.write("catalogue.xml", text));
    // An empty text argument makes Load read the loader's file; a non-empty text is read in its
    // place.
    loaded.result = loader.Load(loaded.header, loaded.objects, "");
    // A loader with an empty path loads the same bytes through LoadDocument. The two results must
    // agree in result code, version, root name, hash presence, and each record's name and version.
    Loaded fromText;
    fromText.result =
        CLocalObjectInfoLoader("").LoadDocument(fromText.header, fromText.objects, text);
    EXPECT_EQ(fromText.result, loaded.result);
    EXPECT_EQ(fromText.header.GetVersion(), loaded.header.GetVersion());
    EXPECT_EQ(fromText.header.GetRootName(), loaded.header.GetRootName());
    EXPECT_EQ(fromText.header.isHashesExist(), loaded.header.isHashesExist());
    // ASSERT stops the helper before the loop indexes past the shorter list.
    ASSERT_EQ(fromText.objects.size(), loaded.objects.size());
    for (size_t i = 0; i < loaded.objects.size(); ++i) {
        EXPECT_EQ(fromText.objects[i]->GetObjectName(), loaded.objects[i]->GetObjectName());
        EXPECT_EQ(fromText.objects[i]->GetObjectVersion(), loaded.objects[i]->GetObjectVersion());
    }
}

// The first object sets every child a plug-in record reads, with values that show conversions: an
// entity in displayName, a padded description, a "64" system type, a ';' policy list and a CLSID
// next to a MIME type. The second object has only a name, so the values left after parsing can be
// seen.
const char* const kPluginObjects = R"(
  <object type="Option">
    <objectMIMEType>application/x-first</objectMIMEType>
    <objectCLSID>{ignored-in-plugin-documents}</objectCLSID>
    <objectName>first</objectName>
    <displayName>First &amp; Best</displayName>
    <downloadURL>/pkg/first.dmg</downloadURL>
    <backupURL>https://backup.example/first.dmg</backupURL>
    <objectVersion>1,0,0,10</objectVersion>
    <platformMajor>10</platformMajor>
    <platformMinor>8</platformMinor>
    <ieVersion>9</ieVersion>
    <description>  the first one  </description>
    <systemType>64</systemType>
    <uninstallKey>none</uninstallKey>
    <hashCheck>confirm</hashCheck>
    <policyInfo>a.plist;b.plist</policyInfo>
    <browserVersion>5.0</browserVersion>
    <browserType>safari|chrome</browserType>
    <signVerify>ignore</signVerify>
    <objectHash>0123abcd</objectHash>
  </object>
  <object>
    <objectName>second</objectName>
  </object>
)";

}  // namespace

// The kind comes from the root name and the generation from the version element.
// "ActiveXInstallInfo" is read as ActiveX and reported as "activeXInstallInfo".
// "pluginInstallInfo" is Mozilla, and there 2.1 is the VERSION_21_PLUGIN generation, while
// "PluginInstallInfo" is the 2.2 Windows kind and "macPluginInstallInfo" is unknown.
TEST(DistributeInfo, KindAndGenerationFromRootAndVersion) {
    const struct {
        const char* root;
        const char* versionElement;
        const char* rootName;
        CDistributeInfo::INFOTYPE kind;
        CDistributeInfo::VERSION version;
    } cases[] = {
        {"ActiveXInstallInfo", "<version>2.1</version>", "activeXInstallInfo",
         CDistributeInfo::INFOTYPE_ACTIVEX, CDistributeInfo::VERSION_21},
        {"activeXInstallInfo", "<version>2.0</version>", "activeXInstallInfo",
         CDistributeInfo::INFOTYPE_ACTIVEX, CDistributeInfo::VERSION_20},
        {"pluginInstallInfo", "<version>2.1</version>", "pluginInstallInfo",
         CDistributeInfo::INFOTYPE_MOZILLA, CDistributeInfo::VERSION_21_PLUGIN},
        {"PluginInstallInfo", "<version>2.1</version>", "PluginInstallInfo",
         CDistributeInfo::INFOTYPE_22_WIN, CDistributeInfo::VERSION_21},
        {"MacPluginInstallInfo", "<version>\n   2.2 \n</version>", "MacPluginInstallInfo",
         CDistributeInfo::INFOTYPE_22_MAC, CDistributeInfo::VERSION_22},
        {"LinuxPluginInstallInfo", "<Version>2.2</Version>", "LinuxPluginInstallInfo",
         CDistributeInfo::INFOTYPE_22_LINUX, CDistributeInfo::VERSION_22},
        {"macPluginInstallInfo", "<VERSION>2.20</VERSION>", "macPluginInstallInfo",
         CDistributeInfo::INFOTYPE_UNKNOWN, CDistributeInfo::VERSION_UNKNOWN},
        {"pluginInstallInfo", "<version>2.2</version><version>2.1</version>", "pluginInstallInfo",
         CDistributeInfo::INFOTYPE_MOZILLA, CDistributeInfo::VERSION_22},
        {"Anything", "", "Anything", CDistributeInfo::INFOTYPE_UNKNOWN,
         CDistributeInfo::VERSION_NORMAL},
        {"Anything", "<version></version>", "Anything", CDistributeInfo::INFOTYPE_UNKNOWN,
         CDistributeInfo::VERSION_NORMAL},
    };
    // The version text is trimmed and its element name matches in any case. "2.20" is not 2.2 and
    // gives VERSION_UNKNOWN, the first of two version elements decides, and an absent or empty one
    // gives VERSION_NORMAL.
    for (const auto& c : cases) {
        Loaded loaded;
        load(document(c.root, c.versionElement), loaded);
        SCOPED_TRACE(std::string(c.root) + " " + c.versionElement);
        EXPECT_EQ(loaded.header.GetRootName(), c.rootName);
        EXPECT_EQ(loaded.header.GetInfoType(), c.kind);
        EXPECT_EQ(loaded.header.GetVersion(), c.version);
        // None of these documents has an object element, so each load returns 0.
        EXPECT_EQ(loaded.result, 0);
    }
}

// Header element names match in any case. allowDomains splits on ';' and drops empty pieces, so
// ";a.example;;*.b.example;" gives two domains, while the text getter returns it as written.
TEST(DistributeInfo, HeaderElementsInAnyCase) {
    Loaded loaded;
    load(document("MacPluginInstallInfo",
                  "<VERSION>2.2</VERSION><ALLOWDOMAINS>;a.example;;*.b.example;</ALLOWDOMAINS>"
                  "<CreateDate>2026-12-01</CreateDate>"
                  "<Hashes><hash>aa</hash><hash>bb</hash></Hashes>"),
         loaded);
    EXPECT_EQ(loaded.header.GetAllowDomains(),
              (std::vector<std::string>{"a.example", "*.b.example"}));
    EXPECT_EQ(loaded.header.GetAllowDomainsText(), ";a.example;;*.b.example;");
    EXPECT_EQ(loaded.header.GetCreateDate(), "2026-12-01");
    ASSERT_TRUE(loaded.header.isHashesExist());
    // The hash list outlives the document the loader has dropped.
    XMLNode hashes = loaded.header.GetHashListNode();
    // Child indexes start at 0, so index 1 is the second hash, bb.
    ASSERT_EQ(hashes.nChildNode(), 2);
    EXPECT_STREQ(hashes.getChildNode(1).getText(), "bb");
}

// Absent header elements give empty domains, an empty date and an empty hash node rather than an
// error.
TEST(DistributeInfo, MissingHeaderElementsReadEmpty) {
    Loaded loaded;
    load(document("MacPluginInstallInfo", "<version>2.2</version>"), loaded);
    EXPECT_TRUE(loaded.header.GetAllowDomains().empty());
    EXPECT_EQ(loaded.header.GetCreateDate(), "");
    EXPECT_FALSE(loaded.header.isHashesExist());
    EXPECT_TRUE(loaded.header.GetHashListNode().isEmpty());
}

// Both 2.1 generations print as "2.1", and NORMAL prints as "". UNKNOWN and values outside the
// enum, such as -1, print "Unknown Version". Parse given a null node returns false.
TEST(DistributeInfo, VersionTexts) {
    EXPECT_EQ(CDistributeInfo::GetStringFromVersion(CDistributeInfo::VERSION_NORMAL), "");
    EXPECT_EQ(CDistributeInfo::GetStringFromVersion(CDistributeInfo::VERSION_20), "2.0");
    EXPECT_EQ(CDistributeInfo::GetStringFromVersion(CDistributeInfo::VERSION_21), "2.1");
    EXPECT_EQ(CDistributeInfo::GetStringFromVersion(CDistributeInfo::VERSION_21_PLUGIN), "2.1");
    EXPECT_EQ(CDistributeInfo::GetStringFromVersion(CDistributeInfo::VERSION_22), "2.2");
    EXPECT_EQ(CDistributeInfo::GetStringFromVersion(CDistributeInfo::VERSION_UNKNOWN),
              "Unknown Version");
    EXPECT_EQ(CDistributeInfo::GetStringFromVersion(-1), "Unknown Version");
    EXPECT_FALSE(CDistributeInfo().Parse(nullptr));
}

// A 2.2 document under the Mac root yields 2.1 plug-in records, not V22 ones, each tagged
// VERSION_21_PLUGIN, with status 0 and in document order. ieVersion is not read, so it stays -1
// even where the element says 9. The result is 1 when records were loaded.
TEST(Loader, Version22DocumentGivesPluginRecordsInOrder) {
    Loaded loaded;
    load(document("MacPluginInstallInfo",
                  "<version>2.2</version><allowDomains>a.example</allowDomains>"
                  "<createDate>2026</createDate><hashes><h>x</h></hashes>" +
                      std::string(kPluginObjects)),
         loaded);
    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(loaded.header.GetVersion(), CDistributeInfo::VERSION_22);
    ASSERT_EQ(namesOf(loaded.objects), (std::vector<std::string>{"first", "second"}));

    for (CObjectInfo* object : loaded.objects) {
        EXPECT_NE(dynamic_cast<CObjectInfoV21Plugin*>(object), nullptr);
        EXPECT_EQ(dynamic_cast<CObjectInfoV22*>(object), nullptr);
        EXPECT_EQ(object->GetVersion(), CDistributeInfo::VERSION_21_PLUGIN);
        EXPECT_EQ(object->GetIEVersion(), -1);
        EXPECT_EQ(object->GetStatus(), 0);
    }
    // Conversions from the first object: the MIME type fills the CLSID and the CLSID element is
    // dropped. &amp; is decoded, the description is trimmed, and "64" becomes SYSTYPE_WIN64.
    // "none" disables uninstall, and the policy list splits on ';'.
    auto* first = static_cast<CObjectInfoV21Plugin*>(loaded.objects[0]);
    EXPECT_EQ(first->GetObjectType(), CObjectInfo::OTYPE_OPTION);
    EXPECT_EQ(first->GetObjectCLSID(), "application/x-first");
    EXPECT_EQ(first->GetDisplayName(), "First & Best");
    EXPECT_EQ(first->GetDownloadURL(), "/pkg/first.dmg");
    EXPECT_EQ(first->GetBackupURL(), "https://backup.example/first.dmg");
    EXPECT_EQ(first->GetObjectVersion(), "1,0,0,10");
    EXPECT_EQ(first->GetPlatformMajor(), 10);
    EXPECT_EQ(first->GetPlatformMinor(), 8);
    EXPECT_EQ(first->GetDescription(), "the first one");
    EXPECT_EQ(first->GetSystemType(), SYSTYPE_WIN64);
    EXPECT_TRUE(first->IsUninstallDisable());
    EXPECT_EQ(first->GetCheckMode(), MODE_CONFIRM);
    EXPECT_EQ(first->GetEpFiles(), (std::vector<std::string>{"a.plist", "b.plist"}));
    EXPECT_EQ(first->GetBrowserVersion(), "5.0");
    EXPECT_EQ(first->GetBrowserType(), "safari|chrome");
    EXPECT_EQ(first->GetVerifyMode(), MODE_IGNORE);
    EXPECT_EQ(first->GetObjectHash(), "0123abcd");

    // Missing children overwrite the defaults with "" and 0.
    auto* second = static_cast<CObjectInfoV21Plugin*>(loaded.objects[1]);
    // No type attribute gives OTYPE_REQUIRED. The empty check-mode text still reads as MODE_MUST,
    // and an empty systemType maps to SYSTYPE_WIN32 rather than the constructor's SYSTYPE_ANY.
    EXPECT_EQ(second->GetObjectType(), CObjectInfo::OTYPE_REQUIRED);
    EXPECT_EQ(second->GetCheckModeText(), "");
    EXPECT_EQ(second->GetCheckMode(), MODE_MUST);
    EXPECT_EQ(second->GetObjectVersion(), "");
    EXPECT_EQ(second->GetPlatformMajor(), 0);
    EXPECT_EQ(second->GetPlatformMinor(), 0);
    EXPECT_EQ(second->GetSystemType(), SYSTYPE_WIN32);
    EXPECT_TRUE(second->GetEpFiles().empty());
}

// Each generation reads its own element names. The first generation takes only "Object" elements
// with short child names such as Name, URL2, Explorer and OsType.
TEST(Loader, GenerationsReadTheirOwnElements) {
    Loaded first;  // no version: first generation, "Object" only
    load(document("activeXInstallInfo",
                  "<Object type='Option'><Name>old</Name><CLSID>{c}</CLSID><URL>/u</URL>"
                  "<URL2>/u2</URL2><Version>1,2</Version><PlatformMajor>5</PlatformMajor>"
                  "<PlatformMinor>1</PlatformMinor><Explorer>6</Explorer><OsType>WOW64</OsType>"
                  "<UninstallCmd>x</UninstallCmd><hashCheck>ignore</hashCheck>"
                  "<Description>d</Description></Object>"
                  "<object><Name>skipped</Name></object><OBJECT><Name>skipped</Name></OBJECT>"),
         first);
    // Only the Object element makes a record; object and OBJECT are passed over.
    ASSERT_EQ(namesOf(first.objects), (std::vector<std::string>{"old"}));
    CObjectInfo* old = first.objects[0];
    EXPECT_NE(dynamic_cast<CObjectInfoNormal*>(old), nullptr);
    EXPECT_EQ(old->GetVersion(), CDistributeInfo::VERSION_NORMAL);
    EXPECT_EQ(old->GetObjectType(), CObjectInfo::OTYPE_OPTION);
    EXPECT_EQ(old->GetObjectCLSID(), "{c}");
    EXPECT_EQ(old->GetBackupURL(), "/u2");
    EXPECT_EQ(old->GetObjectVersion(), "1,2");
    EXPECT_EQ(old->GetIEVersion(), 6);
    EXPECT_EQ(old->GetSystemType(), SYSTYPE_WOW64);
    EXPECT_EQ(old->GetCheckMode(), MODE_IGNORE);
    // A first-generation record's display name is its object name followed by " .".
    EXPECT_EQ(old->GetDisplayName(), "old .");

    // 2.1 under PluginInstallInfo takes only "object" elements. The attribute name TYPE matches,
    // but the value "option" does not, so that record is required. The CLSID comes from
    // objectCLSID, objectMIMEType is ignored, and ieVersion is read.
    Loaded v21;
    load(document("PluginInstallInfo",
                  "<version>2.1</version><Object><objectName>skipped</objectName></Object>"
                  "<object TYPE='Option'><objectName>n</objectName><objectCLSID>{k}</objectCLSID>"
                  "<objectMIMEType>ignored</objectMIMEType><ieVersion>8</ieVersion>"
                  "<browserType>chrome</browserType><objectHash>ignored</objectHash></object>"
                  "<object type='option'><objectName>m</objectName></object>"),
         v21);
    ASSERT_EQ(namesOf(v21.objects), (std::vector<std::string>{"n", "m"}));
    auto* n = dynamic_cast<CObjectInfoV21*>(v21.objects[0]);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(dynamic_cast<CObjectInfoV21Plugin*>(n), nullptr);
    EXPECT_EQ(n->GetVersion(), CDistributeInfo::VERSION_21);
    EXPECT_EQ(n->GetObjectType(), CObjectInfo::OTYPE_OPTION);
    EXPECT_EQ(v21.objects[1]->GetObjectType(), CObjectInfo::OTYPE_REQUIRED);
    EXPECT_EQ(n->GetObjectCLSID(), "{k}");
    EXPECT_EQ(n->GetIEVersion(), 8);
    EXPECT_EQ(n->GetBrowserType(), "chrome");

    // The 2.0 record is not a CObjectInfoV21 and carries VERSION_20.
    Loaded v20;
    load(document("activeXInstallInfo",
                  "<version>2.0</version><object><objectName>p</objectName>"
                  "<browserType>ignored</browserType></object>"),
         v20);
    ASSERT_EQ(v20.objects.size(), 1u);
    EXPECT_EQ(dynamic_cast<CObjectInfoV21*>(v20.objects[0]), nullptr);
    EXPECT_EQ(v20.objects[0]->GetVersion(), CDistributeInfo::VERSION_20);

    // Under the Mozilla root with 2.1, as in plug-in documents, the MIME type fills the CLSID and
    // ieVersion stays -1.
    Loaded mozilla;
    load(document("pluginInstallInfo",
                  "<version>2.1</version><object><objectCLSID>{k}</objectCLSID>"
                  "<objectMIMEType>application/x-m</objectMIMEType><ieVersion>8</ieVersion>"
                  "</object>"),
         mozilla);
    ASSERT_EQ(mozilla.objects.size(), 1u);
    EXPECT_EQ(mozilla.objects[0]->GetObjectCLSID(), "application/x-m");
    EXPECT_EQ(mozilla.objects[0]->GetIEVersion(), -1);
}

// Numbers use their leading digits: "10abc" gives 10, leading spaces and a sign are accepted, text
// with no digits gives 0, and 99999999999 stops at 2147483647. With a repeated child the last one
// wins, child names are case-sensitive, and a child nested inside another element is not read.
TEST(Loader, FieldConversions) {
    const struct {
        const char* children;
        int major;
        std::string name;
    } cases[] = {
        {"<platformMajor>10abc</platformMajor>", 10, ""},
        {"<platformMajor>  -1</platformMajor>", -1, ""},
        {"<platformMajor>abc</platformMajor>", 0, ""},
        {"<platformMajor>99999999999</platformMajor>", 2147483647, ""},
        {"<objectName>one</objectName><objectName>two</objectName>", 0, "two"},
        {"<objectname>lower</objectname>", 0, ""},
        {"<group><objectName>nested</objectName></group>", 0, ""},
    };
    for (const auto& c : cases) {
        Loaded loaded;
        load(document("MacPluginInstallInfo",
                      std::string("<version>2.2</version><object>") + c.children + "</object>"),
             loaded);
        ASSERT_EQ(loaded.objects.size(), 1u) << c.children;
        EXPECT_EQ(loaded.objects[0]->GetPlatformMajor(), c.major) << c.children;
        EXPECT_EQ(loaded.objects[0]->GetObjectName(), c.name) << c.children;
    }
}

// Each row pairs a policy text with the list expected. A ';' separates before a ',' does, so
// "a;b,c" gives "a" and "b,c", and a newline separates the same way. An empty text leaves the list
// as it was, and every call returns 1.
TEST(Parser, PolicyFileLists) {
    const struct {
        const char* text;
        std::vector<std::string> files;
    } cases[] = {
        {"a;b", {"a", "b"}}, {"a,b", {"a", "b"}}, {"a;b,c", {"a", "b,c"}}, {"a\nb,c", {"a", "b,c"}},
        {"a", {"a"}},        {";a;", {";a;"}},    {"", {"untouched"}},     {",,", {}},
    };
    for (const auto& c : cases) {
        // files starts non-empty so that rows show whether the text replaced the list or left it
        // alone.
        std::vector<std::string> files = {"untouched"};
        EXPECT_EQ(CObjectNodeListParserV20::GetEpFilesFromString(c.text, files), 1);
        EXPECT_EQ(files, c.files) << c.text;
    }
}

// Each generation from VERSION_NORMAL to VERSION_22 has a parser, and an empty node list deletes
// none of the records already held. The three-argument Parse returns 0 there. The loop relies on
// those generations being consecutive enum values.
TEST(Parser, EmptyNodeListLeavesObjectsAlone) {
    std::vector<std::string> destroyed;
    std::vector<CObjectInfo*> objects = {new catalogue_test::TrackedRecord("kept", &destroyed)};
    std::vector<XMLNode> nodes;
    for (int version = CDistributeInfo::VERSION_NORMAL; version <= CDistributeInfo::VERSION_22;
         ++version) {
        std::unique_ptr<CObjectNodeListParser> parser(
            CObjectNodeListParserFactory::GetObjectNodeListParser(
                static_cast<CDistributeInfo::VERSION>(version)));
        ASSERT_NE(parser, nullptr);
        EXPECT_EQ(parser->Parse(nodes, objects, static_cast<CDistributeInfo::VERSION>(version)), 0);
        EXPECT_EQ(parser->Parse(nodes, objects), 1);  // the size of the list
    }
    // VERSION_UNKNOWN has no parser.
    EXPECT_EQ(
        CObjectNodeListParserFactory::GetObjectNodeListParser(CDistributeInfo::VERSION_UNKNOWN),
        nullptr);
    EXPECT_TRUE(destroyed.empty());
    CObjectInfo::Release(objects);
}

// Loading into a Loaded that already holds records releases them first; the result and the list
// then describe only the second document.
TEST(Loader, SecondLoadReplacesTheRecordsOfTheFirst) {
    Loaded loaded;
    load(document("MacPluginInstallInfo", "<version>2.2</version>" + std::string(kPluginObjects)),
         loaded);
    ASSERT_EQ(loaded.objects.size(), 2u);
    load(document("MacPluginInstallInfo",
                  "<version>2.2</version><object><objectName>only</objectName></object>"),
         loaded);
    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(namesOf(loaded.objects), (std::vector<std::string>{"only"}));
}

// Each case first loads the two-record document into the same Loaded and then the unusable text,
// to show the earlier records go even when nothing new loads. An empty file, non-XML and a bad
// entity leave an empty root name and VERSION_NORMAL. An unknown version keeps the root but makes
// no records.
TEST(Loader, UnusableDocumentsGiveNoRecords) {
    const struct {
        const char* what;
        std::string text;
        std::string rootName;
        CDistributeInfo::VERSION version;
    } cases[] = {
        {"empty file", "", "", CDistributeInfo::VERSION_NORMAL},
        {"not XML", "\x01\x02 garbage <<<", "", CDistributeInfo::VERSION_NORMAL},
        {"bad entity",
         document("MacPluginInstallInfo", "<version>2.2</version><object>&bogus;</object>"), "",
         CDistributeInfo::VERSION_NORMAL},
        {"unknown version",
         document("MacPluginInstallInfo",
                  "<version>3.0</version><object><objectName>x</objectName></object>"),
         "MacPluginInstallInfo", CDistributeInfo::VERSION_UNKNOWN},
        {"no object elements", document("MacPluginInstallInfo", "<version>2.2</version>"),
         "MacPluginInstallInfo", CDistributeInfo::VERSION_22},
    };
    for (const auto& c : cases) {
        Loaded loaded;
        load(document("MacPluginInstallInfo",
                      "<version>2.2</version>" + std::string(kPluginObjects)),
             loaded);
        load(c.text, loaded);
        EXPECT_EQ(loaded.result, 0) << c.what;
        EXPECT_TRUE(loaded.objects.empty()) << c.what;  // the earlier records are released
        EXPECT_EQ(loaded.header.GetRootName(), c.rootName) << c.what;
        EXPECT_EQ(loaded.header.GetVersion(), c.version) << c.what;
    }

    // A missing file also returns 0, with an unknown kind and no hashes.
    Loaded missing;
    CLocalObjectInfoLoader loader("/nonexistent/catalogue.xml");
    EXPECT_EQ(loader.Load(missing.header, missing.objects, ""), 0);
    EXPECT_EQ(missing.header.GetInfoType(), CDistributeInfo::INFOTYPE_UNKNOWN);
    EXPECT_FALSE(missing.header.isHashesExist());

    // A text argument is read in place of the file.
    TempDir dir;
    CLocalObjectInfoLoader fromText(dir.write(
        "catalogue.xml",
        document("MacPluginInstallInfo", "<version>2.2</version>" + std::string(kPluginObjects))));
    Loaded text;
    // "<a/>" is loaded instead of the file's two records, so nothing comes back.
    EXPECT_EQ(fromText.Load(text.header, text.objects, "<a/>"), 0);
    EXPECT_TRUE(text.objects.empty());
    // The base CObjectInfoLoader loads nothing and returns 0.
    EXPECT_EQ(CObjectInfoLoader().Load(text.header, text.objects, ""), 0);
}

// Ten thousand objects all load, and the last name confirms the final record is the last one in
// the document.
TEST(Loader, TenThousandObjects) {
    std::string body = "<version>2.2</version>";
    for (int i = 0; i < 10000; ++i)
        body += "<object><objectName>o" + std::to_string(i) + "</objectName></object>";
    Loaded loaded;
    load(document("MacPluginInstallInfo", body), loaded);
    ASSERT_EQ(loaded.objects.size(), 10000u);
    EXPECT_EQ(loaded.objects.back()->GetObjectName(), "o9999");
}
