// quillmar-catalog make, run as an operator runs it on a folder of real packages (tar archives
// made by tar) and disk images (squashfs made by mksquashfs): the catalogue it writes is the one
// the plug-in's own loader takes, and every doubt refuses the whole catalogue with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "manager/COpensslHelper.h"
#include "tests/support/Archives.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using quillmar::testing::ProcessResult;
using quillmar::testing::runProcess;
using quillmar::testing::TempDir;

// One plug-in bundle to put in a package. The defaults make a valid module with one MIME type;
// each refusal case below changes one field.
struct Bundle {
    std::string name = "Sign";
    std::string version = "1.2";
    std::vector<std::string> mimeTypes = {"application/x-sign"};
    bool withExecutable = true;
    std::string folder = "Library/Internet Plug-Ins";
};

// The Info.plist the tool reads: executable, plug-in name, short version and one
// WebPluginMIMETypes entry per type. The description carries an escaped ampersand, so the
// catalogue must escape it again as &amp;.
std::string infoPlist(const Bundle& bundle) {
    std::string types;
    for (const std::string& type : bundle.mimeTypes)
        types += "<key>" + type + "</key><dict><key>WebPluginTypeDescription</key><string>The " +
                 bundle.name + " module &amp; more</string></dict>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>" +
           bundle.name + "</string><key>WebPluginName</key><string>" + bundle.name +
           "</string><key>CFBundleShortVersionString</key><string>" + bundle.version +
           "</string><key>WebPluginMIMETypes</key><dict>" + types + "</dict></dict></plist>\n";
}

// m_work holds staging folders and scratch files; m_packages is the folder handed to make, so the
// tool sees only what a test puts there.
class CatalogMake : public testing::Test {
public:
    // A package FILE in the folder of packages holding `bundles`.
    std::string package(const std::string& file, const std::vector<Bundle>& bundles) {
        // The stage folder is named after the package file, so two packages made in one test do
        // not mix their bundles.
        const std::string stage = m_work.file("stage-" + file);
        for (const Bundle& bundle : bundles) {
            // For the default Bundle: "Library/Internet Plug-Ins/Sign.plugin/Contents/".
            const std::string contents = bundle.folder + "/" + bundle.name + ".plugin/Contents/";
            m_work.write("stage-" + file + "/" + contents + "Info.plist", infoPlist(bundle));
            // The executable is never run; it only has to exist. The literal is split because
            // "\x7fELF" would read E and F as further hex digits of the escape.
            if (bundle.withExecutable)
                m_work.write("stage-" + file + "/" + contents + "MacOS/" + bundle.name,
                             "\x7f"
                             "ELF not run",
                             0755);
        }
        // A package with no bundle still gets a README, so the archive is not empty.
        if (bundles.empty()) m_work.write("stage-" + file + "/README", "no bundle here\n");
        const std::string path = m_packages.file(file);
        // A failed packaging marks the test failed but lets it go on.
        EXPECT_TRUE(quillmar::testing::makePackage(stage, path));
        return path;
    }

    // A disk image FILE in the folder of packages holding packages made from `packages`.
    std::string image(const std::string& file,
                      const std::vector<std::pair<std::string, Bundle>>& packages) {
        const std::string stage = m_work.file("image-" + file);
        std::filesystem::create_directories(stage);
        for (const auto& [name, bundle] : packages) {
            // Each package is first made in the folder of packages, then moved into the image
            // stage, so only the image stays in that folder.
            const std::string made = package(name, {bundle});
            std::filesystem::rename(made, stage + "/" + name);
        }
        const std::string path = m_packages.file(file);
        EXPECT_TRUE(quillmar::testing::makeImage(stage, path));
        return path;
    }

    // The base URL is fixed; extra words go after it.
    ProcessResult make(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {QUILLMAR_CATALOG_PROGRAM, "make", m_packages.path(),
                                         "--base-url", "https://bank.example/modules"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runProcess(argv);
    }

    // What the plug-in's loader makes of a catalogue: `show --json`.
    ProcessResult show(const std::string& catalogue) {
        // Each call overwrites the same made.xml in m_work.
        return runProcess({QUILLMAR_CATALOG_PROGRAM, "show", m_work.write("made.xml", catalogue)});
    }

    TempDir m_work;
    TempDir m_packages;
};

// Every element the plug-in reads, from the packages, the command line and the settings file;
// the digests and size are those of the file the browser downloads (the image, for a .dmg).
TEST_F(CatalogMake, WritesTheCatalogueThePlugInTakes) {
    const std::string sign = package("Sign.pkg", {Bundle()});
    Bundle keyboard;
    keyboard.name = "Keyboard";
    keyboard.version = "2.1.0.7";
    keyboard.mimeTypes = {"application/x-keyboard", "application/x-keyboard-old"};
    const std::string image = this->image("Keyboard Setup.dmg", {{"Keyboard.pkg", keyboard}});
    // Settings are keyed by the file name in the folder of packages, here the image, not the
    // package inside it.
    m_packages.write("modules.json", R"({
      "Keyboard Setup.dmg": { "displayName": "키보드 보안", "hashCheck": "confirm",
                              "mimeType": "application/x-keyboard", "optional": true,
                              "browserType": "safari|chrome", "platformMajor": 10 }
    })");

    ProcessResult made =
        make({"--backup-url", "https://mirror.example/m/", "--create-date", "2027-01-02"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // A clean run writes nothing to standard error.
    EXPECT_EQ(made.err, "");
    const std::string& xml = made.out;
    // Digests are computed here over the same files the tool read.
    COpensslHelper helper;
    for (const std::string& expected : {
             // The allowed domain is the host of --base-url, since no --allow-domains is given.
             std::string("<allowDomains>bank.example</allowDomains>"),
             std::string("<createDate>2027-01-02</createDate>"),
             "<hash>" + helper.HashFile("SHA1", sign) + "</hash>",
             "<hash>" + helper.HashFile("SHA256", sign) + "</hash>",
             "<hash>" + helper.HashFile("SHA1", image) + "</hash>",
             "<hash>" + helper.HashFile("SHA256", image) + "</hash>",
             std::string("<object type=\"Option\">\n    <objectMIMEType>application/x-keyboard<"),
             std::string("<displayName>키보드 보안</displayName>"),
             std::string("<description>The Keyboard module &amp; more</description>"),
             std::string("<downloadURL>https://bank.example/modules/Keyboard%20Setup.dmg"
                         "#Keyboard.pkg</downloadURL>"),
             std::string("<backupURL>https://mirror.example/m/Keyboard%20Setup.dmg#Keyboard.pkg"
                         "</backupURL>"),
             std::string("<objectVersion>2,1,0,7</objectVersion>"),
             std::string("<platformMajor>10</platformMajor>"),
             std::string("<browserType>safari|chrome</browserType>"),
             std::string("<hashCheck>confirm</hashCheck>"),
             "<objectHash>" + helper.HashFile("SHA256", image) + "</objectHash>",
             "<objectSize>" + std::to_string(std::filesystem::file_size(image)) + "</objectSize>",
             // Sign.pkg: nothing in the settings file, every default the safe one.
             std::string("<object>\n    <objectMIMEType>application/x-sign</objectMIMEType>\n"
                         "    <objectName>Sign</objectName>\n    <displayName>Sign</displayName>"),
             std::string("<downloadURL>https://bank.example/modules/Sign.pkg</downloadURL>"),
             std::string("<objectVersion>1,2,0,0</objectVersion>\n    <platformMajor>-1<"),
             std::string("<browserType>-1</browserType>\n    <browserVersion>-1</browserVersion>\n"
                         "    <uninstallKey>none</uninstallKey>\n    <hashCheck>must</hashCheck>\n"
                         "    <signVerify>must</signVerify>"),
         })
        EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;

    // The loader must accept the written catalogue and count both records.
    ProcessResult shown = show(xml);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("records: 2 (the plug-in takes this document)"), std::string::npos)
        << shown.out;
}

// --previous keeps what the operator set by hand for packages still there; an entry whose
// package is gone is left out, and the operator is told.
TEST_F(CatalogMake, PreviousCatalogueKeepsTheOperatorsSettings) {
    package("Sign.pkg", {Bundle()});
    // Entries are matched by package file name: /old/Sign.pkg matches Sign.pkg although its path
    // differs. The hand-set type, displayName, signVerify and policyInfo must stay; objectVersion
    // (1,0,0,0) and downloadURL must come from the package and command line instead.
    const std::string previous = m_work.write(
        "previous.xml",
        "<?xml version=\"1.0\"?>\n<MacPluginInstallInfo><version>2.2</version>"
        "<object type=\"Option\"><downloadURL>/old/Sign.pkg</downloadURL>"
        "<displayName>서명 모듈</displayName><objectVersion>1,0,0,0</objectVersion>"
        "<signVerify>ignore</signVerify><policyInfo>a;b</policyInfo></object>"
        "<object><downloadURL>/old/Gone.pkg#x</downloadURL></object></MacPluginInstallInfo>\n");
    ProcessResult made = make({"--previous", previous});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (const char* expected : {"<object type=\"Option\">", "<displayName>서명 모듈</displayName>",
                                 "<signVerify>ignore</signVerify>", "<policyInfo>a;b</policyInfo>",
                                 "<objectVersion>1,2,0,0</objectVersion>",
                                 "<downloadURL>https://bank.example/modules/Sign.pkg<"})
        EXPECT_NE(made.out.find(expected), std::string::npos) << expected << "\n" << made.out;
    // The whole of standard error is this one note, naming the package after the # and the folder.
    EXPECT_EQ(made.err,
              "quillmar-catalog: note: the previous entry for Gone.pkg is left out: its "
              "package is no longer in " +
                  m_packages.path() + "\n");
}

// Each case makes a folder the catalogue must not be written from: one line naming the file and
// the reason, status 1, nothing on standard output.
TEST_F(CatalogMake, RefusesWhatWouldMakeAWrongCatalogue) {
    // subject is resolved at 1023; reason must directly follow it in the message.
    struct Case {
        const char* name;
        std::function<void(CatalogMake&)> prepare;
        std::vector<std::string> extra;
        std::string subject;  // relative to the folder of packages
        std::string reason;
    };
    Bundle noTypes, badVersion, longVersion, noExecutable, other;
    noTypes.mimeTypes.clear();
    badVersion.version = "1.0b2";
    longVersion.version = "1.2.3.4.5";
    noExecutable.withExecutable = false;
    other.name = "Other";
    const Case cases[] = {
        {"two packages for one MIME type and version",
         [](CatalogMake& t) {
             // The same default bundle in two packages gives the same MIME type and version
             // 1,2,0,0 twice.
             t.package("A.pkg", {Bundle()});
             t.package("B.pkg", {Bundle()});
         },
         {},
         "",
         "A.pkg and B.pkg are both application/x-sign version 1,2,0,0: keep one of them"},
        {"a package without a bundle",
         [](CatalogMake& t) { t.package("A.pkg", {}); },
         {},
         "A.pkg",
         "holds no plug-in bundle (NAME.plugin/Contents/Info.plist)"},
        {"a bundle without MIME types",
         [noTypes](CatalogMake& t) { t.package("A.pkg", {noTypes}); },
         {},
         "A.pkg: Library/Internet Plug-Ins/Sign.plugin/Contents/Info.plist",
         "declares no MIME type (WebPluginMIMETypes)"},
        {"a version with letters",
         [badVersion](CatalogMake& t) { t.package("A.pkg", {badVersion}); },
         {},
         "A.pkg: Library/Internet Plug-Ins/Sign.plugin/Contents/Info.plist",
         "version \"1.0b2\" does not fit four numbers"},
        {"a version of five numbers",
         [longVersion](CatalogMake& t) { t.package("A.pkg", {longVersion}); },
         {},
         "A.pkg: Library/Internet Plug-Ins/Sign.plugin/Contents/Info.plist",
         "version \"1.2.3.4.5\" has more than four numbers"},
        {"a bundle without its executable",
         [noExecutable](CatalogMake& t) { t.package("A.pkg", {noExecutable}); },
         {},
         "A.pkg",
         "has no Library/Internet Plug-Ins/Sign.plugin/Contents/MacOS/Sign"},
        {"two bundles in one package",
         [other](CatalogMake& t) {
             // One package with both Sign and Other bundles.
             t.package("A.pkg", {Bundle(), other});
         },
         {},
         "A.pkg",
         "holds 2 plug-in bundles"},
        {"several MIME types, none chosen",
         [](CatalogMake& t) {
             Bundle two;
             two.mimeTypes = {"application/x-a", "application/x-b"};
             // Two MIME types and no "mimeType" setting to pick one.
             t.package("A.pkg", {two});
         },
         {},
         "A.pkg: Library/Internet Plug-Ins/Sign.plugin/Contents/Info.plist",
         "declares 2 MIME types (application/x-a, application/x-b): name one with \"mimeType\""},
        {"a disk image with two packages, none chosen",
         [other](CatalogMake& t) {
             // An image with two packages and no "package" setting to pick one.
             t.image("A.dmg", {{"One.pkg", Bundle()}, {"Two.pkg", other}});
         },
         {},
         "A.dmg",
         "holds 2 packages (One.pkg, Two.pkg): name one with \"package\""},
        {"a disk image whose package is a link out of it",
         [](CatalogMake& t) {
             // The image holds A.pkg as a symbolic link to a file outside the image.
             const std::string stage = t.m_work.file("linked");
             std::filesystem::create_directories(stage);
             std::filesystem::create_symlink("/etc/passwd", stage + "/A.pkg");
             quillmar::testing::makeImage(stage, t.m_packages.file("A.dmg"));
         },
         {},
         "A.dmg",
         "A.pkg in the image is not a regular file unsquashfs can copy"},
        {"a disk image that is none",
         [](CatalogMake& t) { t.m_packages.write("A.dmg", "not squashfs"); },
         {},
         "A.dmg",
         "is not a disk image (squashfs) unsquashfs can read"},
        {"a package that is no tar archive",
         [](CatalogMake& t) { t.m_packages.write("A.pkg", std::string(600, 'x')); },
         {},
         "A.pkg",
         "is not a tar package libarchive can read"},
        {"an Info.plist that is a link",
         [](CatalogMake& t) {
             // The package holds Info.plist as a symbolic link; makePackage's result is not
             // checked here.
             const std::string contents = t.m_work.file("link/Library/X.plugin/Contents");
             std::filesystem::create_directories(contents);
             std::filesystem::create_symlink("/etc/passwd", contents + "/Info.plist");
             quillmar::testing::makePackage(t.m_work.file("link"), t.m_packages.file("A.pkg"));
         },
         {},
         "A.pkg",
         "Library/X.plugin/Contents/Info.plist is not a regular file in the package"},
        {"a misspelt setting",
         [](CatalogMake& t) {
             t.package("A.pkg", {Bundle()});
             // The field name differs from "hashCheck" only in case, and that counts as unknown.
             t.m_packages.write("modules.json", R"({"A.pkg": {"hashcheck": "must"}})");
         },
         {},
         "modules.json",
         "entry \"A.pkg\": unknown field \"hashcheck\""},
        {"a policy word the plug-in does not know",
         [](CatalogMake& t) {
             t.package("A.pkg", {Bundle()});
             // "Must" with a capital is not among the accepted words.
             t.m_packages.write("modules.json", R"({"A.pkg": {"signVerify": "Must"}})");
         },
         {},
         "modules.json",
         "entry \"A.pkg\": signVerify is not one of \"must\", \"confirm\", \"ignore\""},
        {"settings for a package that is not there",
         [](CatalogMake& t) {
             t.package("A.pkg", {Bundle()});
             // Settings name B.pkg while only A.pkg exists.
             t.m_packages.write("modules.json", R"({"B.pkg": {}})");
         },
         {},
         "modules.json",
         "entry \"B.pkg\" names no package in "},
        {"settings that are not JSON",
         [](CatalogMake& t) {
             t.package("A.pkg", {Bundle()});
             // Plain text where JSON is expected; the reason only has to start with "is not JSON:
             // ".
             t.m_packages.write("modules.json", "A.pkg: must\n");
         },
         {},
         "modules.json",
         "is not JSON: "},
        {"a settings file that is missing",
         [](CatalogMake& t) { t.package("A.pkg", {Bundle()}); },
         {"--settings", "/nonexistent/settings.json"},
         "/nonexistent/settings.json",
         "no such file"},
        {"a folder without packages",
         [](CatalogMake& t) { t.m_packages.write("a.txt", ""); },
         {},
         "",
         "holds no package (.pkg) or disk image (.dmg)"},
        {"a previous catalogue that is signed",
         [](CatalogMake& t) {
             t.package("A.pkg", {Bundle()});
             // A file starting "MIIB" and no XML.
             t.m_packages.write("previous.txt", "MIIB\n");
         },
         {"--previous", "PACKAGES/previous.txt"},
         "previous.txt",
         "is not an XML catalogue"},
    };
    // Each case runs in the same fixture, so the two folders are emptied and made again before it;
    // their paths stay the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TempDir* dir : {&m_packages, &m_work}) {
            std::filesystem::remove_all(dir->path());
            std::filesystem::create_directories(dir->path());
        }
        c.prepare(*this);
        std::vector<std::string> extra = c.extra;
        for (std::string& word : extra) {
            // "PACKAGES/" stands for the folder of packages, whose path is only known while
            // running; substr(9) drops those 9 characters.
            if (word.rfind("PACKAGES/", 0) == 0) word = m_packages.file(word.substr(9));
        }
        const ProcessResult result = make(extra);
        EXPECT_EQ(result.exitCode, 1);
        // A refused catalogue writes nothing to standard output.
        EXPECT_EQ(result.out, "");
        // "" gives the folder of packages, "/nonexistent/settings.json" stays as written, and
        // "A.pkg" becomes a path in the folder of packages.
        const std::string subject = c.subject.empty() || c.subject[0] == '/'
                                        ? (c.subject.empty() ? m_packages.path() : c.subject)
                                        : m_packages.file(c.subject);
        // Matched as a prefix, so text after the reason, such as the folder after "names no
        // package in ", is allowed.
        EXPECT_EQ(result.err.rfind("quillmar-catalog: " + subject + ": " + c.reason, 0), 0u)
            << result.err;
        // Exactly one newline: the whole message is one line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// A folder that is none is bad input; a relative download address without allowed domains
// is a bad command line, since nothing in the folder could fix it.
TEST_F(CatalogMake, FolderAndAddressMistakes) {
    // A folder that does not exist is bad input: status 1 and exactly this line.
    ProcessResult missing = runProcess(
        {QUILLMAR_CATALOG_PROGRAM, "make", m_work.file("none"), "--base-url", "https://x/"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "quillmar-catalog: " + m_work.file("none") + ": no such folder\n");

    package("A.pkg", {Bundle()});
    // A base URL with no scheme and no --allow-domains is a bad command line: status 2.
    ProcessResult relative =
        runProcess({QUILLMAR_CATALOG_PROGRAM, "make", m_packages.path(), "--base-url", "/m"});
    EXPECT_EQ(relative.exitCode, 2);
    EXPECT_NE(relative.err.find("--base-url /m is not an http(s) address: give --allow-domains"),
              std::string::npos)
        << relative.err;
    // Given explicitly, the domains are written as passed, ";" included.
    ProcessResult given = runProcess({QUILLMAR_CATALOG_PROGRAM, "make", m_packages.path(),
                                      "--base-url", "/m", "--allow-domains", "a.example;b"});
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_NE(given.out.find("<allowDomains>a.example;b</allowDomains>"), std::string::npos);
    // A relative base URL gets the file name added after one slash.
    EXPECT_NE(given.out.find("<downloadURL>/m/A.pkg</downloadURL>"), std::string::npos);
}

}  // namespace
