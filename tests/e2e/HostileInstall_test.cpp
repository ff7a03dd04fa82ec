// Hostile packages, names and temporary folders at install time, through quillmar-host and
// quillmar-site: the installer writes only under the system root, no name reaches a shell, and a
// temporary folder that is missing, read-only, too long or not set ends the run cleanly.
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/services/macpaths.h"
#include "tests/e2e/Scenario.h"
#include "tests/support/TempDir.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Archives.h"
#include "tests/support/RawTar.h"

namespace quillmar::e2e {
namespace {

namespace fs = std::filesystem;
using site::Fault;

class HostileInstall : public Scenario {
protected:
    // A catalogue of one object downloaded from `path` of the site, with `digest`.
    std::string pageFor(const std::string& downloadUrl, const std::string& digest) {
        CatalogueObject object;
        object.name = "Module";
        object.downloadUrl = downloadUrl;
        object.objectHash = digest;
        return signedAxinfo(listingDigests({object}));
    }

    std::string modulePage() {
        return pageFor(url("/pkgs/Module.pkg"), addPackage("pkgs/Module.pkg", "Module"));
    }

    // Runs a page whose one object is this package, served as written.
    void runPackage(const std::string& bytes) {
        run(pageFor(url("/pkgs/Module.pkg"), addSiteFile("pkgs/Module.pkg", bytes)));
    }

    // The installer refused the package: "설치실패" with its log, nothing left in the test folder.
    void expectInstallFailed() {
        EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "1"})) << m_run.process.out;
        const auto reports = installReports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().message.rfind("설치실패", 0), 0u) << reports.back().message;
    }
};

// A package member with ".." is refused before anything is extracted.
TEST_F(HostileInstall, PackageWithDotDotMemberIsRefused) {
    m_dir.write("stage/Library/Quillmar Hostile/ok.txt", "ok");
    m_dir.write("escape.txt", "escape");
    const std::string package = m_siteRoot + "/pkgs/Module.pkg";
    fs::create_directories(m_siteRoot + "/pkgs");
    ASSERT_TRUE(quillmar::testing::makeRawPackage(
        m_dir.file("stage"), package,
        {"Library/Quillmar Hostile/ok.txt", "Library/Quillmar Hostile/../../../escape.txt"}));
    fs::remove_all(m_dir.file("stage"));
    fs::remove(m_dir.file("escape.txt"));
    run(pageFor(url("/pkgs/Module.pkg"),
                addSiteFile("pkgs/Module.pkg", testing::readFile(package))));
    expectCompletedRun();
    expectInstallFailed();
    EXPECT_FALSE(fs::exists(QM_MAC_PATH("/../escape.txt")));
    expectWrittenOnly({});
}

// A symbolic link member pointing out of the system root, then a file "through" it: the
// package is refused whole, so neither the link nor the file is written.
TEST_F(HostileInstall, PackageWithSymlinkOutOfTheTargetIsRefused) {
    const std::string outside = m_dir.file("site/outside");  // served, so it may exist
    fs::create_directories(outside);
    fs::create_directories(m_dir.file("links/Library/Quillmar Hostile"));
    fs::create_symlink(outside, m_dir.file("links/Library/Quillmar Hostile/link"));
    m_dir.write("files/Library/Quillmar Hostile/link/owned.txt", "owned");
    const std::string package = m_siteRoot + "/pkgs/Module.pkg";
    fs::create_directories(m_siteRoot + "/pkgs");
    const auto made = quillmar::testing::runProcess(
        {posix::systemProgramPath("tar"), "-cf", package, "-C", m_dir.file("links"),
         "Library/Quillmar Hostile/link", "-C", m_dir.file("files"),
         "Library/Quillmar Hostile/link/owned.txt"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fs::remove_all(m_dir.file("links"));
    fs::remove_all(m_dir.file("files"));
    run(pageFor(url("/pkgs/Module.pkg"),
                addSiteFile("pkgs/Module.pkg", testing::readFile(package))));
    expectCompletedRun();
    EXPECT_FALSE(fs::exists(outside + "/owned.txt"));
    expectInstallFailed();
    expectWrittenOnly({});
}

// Package 1 holds "p/q -> ." and "p/L -> q/q/.../../../<outside>", which reads as staying
// inside when "q" is taken for a folder; package 2 then writes "p/L/owned.txt". Package 1 is
// refused whole, so package 2's file lands in a real folder inside the system root, and nothing
// appears outside.
TEST_F(HostileInstall, ChainedLinksCannotLeadAWriteOutOfTheSystemRoot) {
    const std::string outside = m_dir.file("site/outside");  // served, so it may exist
    fs::create_directories(outside);
    const std::string folder = "Library/Quillmar Hostile/p";
    const std::string root = QM_MAC_PATH("/") + folder;
    std::string climb;
    const size_t steps = std::count(root.begin(), root.end(), '/') + 2;
    for (size_t i = 0; i < steps; ++i) climb += "q/";
    for (size_t i = 0; i < steps; ++i) climb += "../";
    fs::create_directories(m_dir.file("stage/links/" + folder));
    fs::create_symlink(".", m_dir.file("stage/links/" + folder + "/q"));
    fs::create_symlink(climb + outside.substr(1), m_dir.file("stage/links/" + folder + "/L"));
    m_dir.write("stage/files/" + folder + "/L/owned.txt", "owned");
    fs::create_directories(m_siteRoot + "/pkgs");
    const auto tar = [&](const std::string& package, const std::string& from,
                         std::vector<std::string> members) {
        std::vector<std::string> argv = {posix::systemProgramPath("tar"), "-cf",
                                         m_siteRoot + "/pkgs/" + package, "-C",
                                         m_dir.file("stage/" + from)};
        argv.insert(argv.end(), members.begin(), members.end());
        const auto made = quillmar::testing::runProcess(argv);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return testing::readFile(m_siteRoot + "/pkgs/" + package);
    };
    const std::string first = tar("First.pkg", "links", {folder + "/q", folder + "/L"});
    const std::string second = tar("Second.pkg", "files", {folder + "/L/owned.txt"});
    fs::remove_all(m_dir.file("stage"));

    CatalogueObject one, two;
    one.name = "First";
    one.downloadUrl = url("/pkgs/First.pkg");
    one.objectHash = addSiteFile("pkgs/First.pkg", first);
    two.name = "Second";
    two.downloadUrl = url("/pkgs/Second.pkg");
    two.objectHash = addSiteFile("pkgs/Second.pkg", second);
    run(signedAxinfo(listingDigests({one, two})));
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "1", "2", "3", "0"}))
        << m_run.process.out;
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::is_symlink(root + "/L"));
    EXPECT_EQ(testing::readFile(root + "/L/owned.txt"), "owned");
    EXPECT_EQ(treeOf(root), (std::set<std::string>{"L", "L/owned.txt"}));
}

// A pax path "..\0x/..\0x/.../<outside>/owned.txt": each component read as text is not "..",
// but the system calls see only what comes before the NUL, which is "..". The package is
// refused whole; nothing appears outside the system root or in it.
TEST_F(HostileInstall, NulInAPaxPathCannotClimbOutOfTheSystemRoot) {
    const std::string outside = m_dir.file("site/outside");  // served, so it may exist
    fs::create_directories(outside);
    const std::string root = QM_MAC_PATH("/");
    std::string climb;
    for (size_t i = std::count(root.begin(), root.end(), '/') + 2; i > 0; --i) {
        climb += std::string("..\0x/", 5);
    }
    testing::RawTar package;
    package.file("Library/Quillmar Hostile/first.txt", "first");
    package.pax({{"path", climb + outside.substr(1) + "/owned.txt"}});
    package.file("Library/Quillmar Hostile/cover.txt", "owned");
    runPackage(package.bytes());
    expectCompletedRun();
    expectInstallFailed();
    EXPECT_TRUE(fs::is_empty(outside));
    expectWrittenOnly({});
}

// A pax linkpath "..\0x" made a link to "..", the folder above the link's own.
TEST_F(HostileInstall, NulInAPaxLinkMakesNoLinkUpwards) {
    testing::RawTar package;
    package.file("Library/Quillmar Hostile/first.txt", "first");
    package.pax({{"linkpath", std::string("..\0x", 4)}});
    package.symlink("Library/Quillmar Hostile/up", "cover");
    runPackage(package.bytes());
    expectCompletedRun();
    expectInstallFailed();
    EXPECT_FALSE(fs::is_symlink(QM_MAC_PATH("/Library/Quillmar Hostile/up")));
    expectWrittenOnly({});
}

// A file "x" followed by a folder "x/": the package fails, and what came before the conflict
// ("first.txt", "x") must not stay behind. The whole package is checked, members against each
// other as well as against the disk, before its first byte is written.
TEST_F(HostileInstall, FileThenFolderOfTheSameNameWritesNothing) {
    testing::RawTar package;
    package.file("Library/Quillmar Hostile/first.txt", "first");
    package.file("Library/Quillmar Hostile/x", "x");
    package.folder("Library/Quillmar Hostile/x/");
    package.file("Library/Quillmar Hostile/x/y", "y");
    runPackage(package.bytes());
    expectCompletedRun();
    expectInstallFailed();
    expectWrittenOnly({});
}

// A second package holds "Module.txt" and a hard link "Module.txt" to itself: writing the link
// removed the file and then failed, so the first package's installed file was gone. The second
// package is now refused before it writes, and the installed file stays as it was.
TEST_F(HostileInstall, HardLinkToItselfLeavesTheInstalledFileAlone) {
    CatalogueObject first;
    first.name = "Module";
    first.downloadUrl = url("/pkgs/Module.pkg");
    first.objectHash = addPackage("pkgs/Module.pkg", "Module");
    testing::RawTar package;
    package.file("Library/Quillmar Hostile/Module.txt", "replaced");
    package.hardlink("Library/Quillmar Hostile/Module.txt", "Library/Quillmar Hostile/Module.txt");
    CatalogueObject second;
    second.name = "Second";
    second.downloadUrl = url("/pkgs/Second.pkg");
    second.objectHash = addSiteFile("pkgs/Second.pkg", package.bytes());
    run(signedAxinfo(listingDigests({first, second})));
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "0", "2", "3", "1"}))
        << m_run.process.out;
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// Shell characters in the image's file name and in the install options (the package inside
// the image): the right package is installed and nothing else runs.
TEST_F(HostileInstall, ShellCharactersInNamesRunNothing) {
    // No spaces: a browser does not send them in an address ("${IFS}" is the shell's space).
    const std::string hostile =
        "x;touch${IFS}ran;'$(touch${IFS}ran)'`touch${IFS}ran`|touch${IFS}ran&";
    const std::string packageName = "in" + hostile + ".pkg";
    addPackage("image/" + packageName, "Module");
    const std::string image = m_dir.file("image.dmg");
    ASSERT_TRUE(quillmar::testing::makeImage(m_siteRoot + "/image", image));
    fs::remove_all(m_siteRoot + "/image");
    const std::string imageBytes = testing::readFile(image);
    fs::remove(image);

    const std::string path = "/pkgs/" + hostile + ".dmg";
    Fault serve;
    serve.status = 200;
    serve.body = imageBytes;
    m_site->setFault(path, serve);
    run(pageFor(url(path) + "#" + packageName, addSiteFile("pkgs/image.dmg", imageBytes)));
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "0"})) << m_run.process.out;
    EXPECT_EQ(installedFile("Module"), "payload Module");
    EXPECT_FALSE(fs::exists(m_cwd + "/ran"));
    EXPECT_FALSE(fs::exists(m_dir.file("ran")));
    expectWrittenOnly({"Module"});
}

// An image whose "Module.pkg" is a symbolic link to a package outside it, with the option
// "#Module.pkg": the link is not followed, the outside package is not installed.
TEST_F(HostileInstall, SymlinkInsideTheImageIsNotFollowed) {
    addPackage("outside/Planted.pkg", "Planted");  // served, so it may exist
    fs::create_directories(m_dir.file("image"));
    fs::create_symlink(m_siteRoot + "/outside/Planted.pkg", m_dir.file("image/Module.pkg"));
    const std::string image = m_dir.file("image.dmg");
    ASSERT_TRUE(quillmar::testing::makeImage(m_dir.file("image"), image));
    const std::string imageBytes = testing::readFile(image);
    fs::remove_all(m_dir.file("image"));
    fs::remove(image);
    run(pageFor(url("/pkgs/Module.dmg") + "#Module.pkg",
                addSiteFile("pkgs/Module.dmg", imageBytes)));
    expectCompletedRun();
    expectInstallFailed();
    expectWrittenOnly({});
}

// Without TMPDIR, and with an empty one, the downloads go to folders of their own in /var/tmp
// (never to the top of the file system), and the run installs.
TEST_F(HostileInstall, UnsetOrEmptyTmpdirUsesPrivateFoldersInVarTmp) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "TMPDIR=\"\"" : "no TMPDIR");
        const auto varTmpBefore = treeOf("/var/tmp");
        std::set<std::string> topBefore;
        for (const auto& entry : fs::directory_iterator("/")) topBefore.insert(entry.path());
        RunOptions options;
        options.tmpdir = empty ? Tmpdir::Empty : Tmpdir::Unset;
        run(modulePage(), options);
        expectCompletedRun();
        EXPECT_EQ(installedFile("Module"), "payload Module");
        int downloadFolders = 0;
        for (const auto& entry : treeOf("/var/tmp")) {
            if (varTmpBefore.count(entry) || entry.find('/') != std::string::npos) continue;
            ++downloadFolders;
            EXPECT_EQ(entry.rfind("QM.", 0), 0u) << entry;
            EXPECT_EQ(fs::status("/var/tmp/" + entry).permissions() & fs::perms::all,
                      fs::perms::owner_all)
                << entry;
            fs::remove_all("/var/tmp/" + entry);
        }
        EXPECT_GE(downloadFolders, 1) << m_run.process.out;
        for (const auto& entry : fs::directory_iterator("/")) {
            if (topBefore.count(entry.path())) continue;
            ADD_FAILURE() << "made at the top of the file system: " << entry.path();
            if (entry.path().filename().string().rfind("QM.", 0) == 0) fs::remove_all(entry);
        }
        expectWrittenOnly({"Module"});
        fs::remove_all(m_siteRoot + "/pkgs");
        fs::remove(QM_MAC_PATH("/Library/Quillmar Hostile/Module.txt"));
    }
}

// A disk image that cannot be mounted, after another object of the same page installed: its
// report says why it failed, and carries none of the earlier installer's output.
TEST_F(HostileInstall, FailureReportCarriesNoEarlierInstallersLog) {
    CatalogueObject first;
    first.name = "Module";
    first.downloadUrl = url("/pkgs/Module.pkg");
    first.objectHash = addPackage("pkgs/Module.pkg", "Module");
    CatalogueObject broken;
    broken.name = "Broken";
    broken.downloadUrl = url("/pkgs/Broken.dmg") + "#Inner.pkg";
    broken.objectHash = addSiteFile("pkgs/Broken.dmg", "not a disk image");
    run(signedAxinfo(listingDigests({first, broken})));
    expectCompletedRun();
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "0", "2", "3", "1"}));
    const std::string message = installReports().back().message;
    EXPECT_EQ(message.rfind("설치실패\n[Warning] mount error by hdiutil ", 0), 0u) << message;
    EXPECT_EQ(message.find("successful"), std::string::npos) << message;
    expectWrittenOnly({"Module"});
}

// A copy of the plug-in loaded from a folder its user can write carries a helper of its own.
// On the helper's route, the installed bundle's helper runs with rights, never the copy's.
TEST_F(HostileInstall, LoadedCopyNeverRunsItsOwnHelper) {
    requirePrivateMounts();
    const std::string copy = m_dir.file("plugins/Quillmar.plugin");
    fs::create_directories(m_dir.file("plugins"));
    fs::copy(QM_PATH_INSTALLED_BUNDLE, copy, fs::copy_options::recursive);
    const std::string ran = m_dir.file("copy-helper-ran");
    fs::remove(copy + "/Contents/MacOS/quillmar-installer");
    m_dir.script("plugins/Quillmar.plugin/Contents/MacOS/quillmar-installer",
                 "touch '" + ran + "'\necho 'installer exit status successful.'\n");
    RunOptions options = helperRoute();
    options.pluginsDir = m_dir.file("plugins");
    run(modulePage(), options);
    fs::remove_all(m_dir.file("plugins"));
    expectCompletedRun();
    EXPECT_NE(m_run.process.out.find("installWithPrivilegeDaemon true"), std::string::npos);
    EXPECT_NE(
        m_run.process.out.find("[A] plug-in loaded from " + fs::canonical(m_dir.path()).string() +
                               "/plugins/Quillmar.plugin, not the installed bundle"),
        std::string::npos)
        << m_run.process.out;
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "0"}));
    EXPECT_EQ(installedFile("Module"), "payload Module");
    expectWrittenOnly({"Module"});
}

// On the helper's route, install options that lead out of the disk image run nothing, and the
// site is told what was refused and why.
TEST_F(HostileInstall, HelperTellsTheSiteWhichOptionsItRefused) {
    requirePrivateMounts();
    addPackage("image/Inner.pkg", "Module");
    const std::string image = m_dir.file("image.dmg");
    ASSERT_TRUE(quillmar::testing::makeImage(m_siteRoot + "/image", image));
    fs::remove_all(m_siteRoot + "/image");
    const std::string digest = addSiteFile("pkgs/Module.dmg", testing::readFile(image));
    fs::remove(image);
    run(pageFor(url("/pkgs/Module.dmg") + "#../Inner.pkg", digest), helperRoute());
    expectCompletedRun();
    EXPECT_NE(m_run.process.out.find("installWithPrivilegeDaemon true"), std::string::npos);
    EXPECT_EQ(resultCodes(), (std::vector<std::string>{"2", "3", "1"}));
    EXPECT_EQ(installReports().back().message,
              "설치실패\n[Warning] install options \"../Inner.pkg\" refused: \"..\" leads out of "
              "the disk image\ninstaller exit status fail:256.\n");
    expectWrittenOnly({});
}

// A TMPDIR that does not exist: no temporary file can be made, and nothing is installed.
TEST_F(HostileInstall, MissingTmpdirInstallsNothing) {
    RunOptions options;
    options.tmpdir = Tmpdir::Given;
    options.tmpdirPath = m_dir.file("tmp/missing");
    run(modulePage(), options);
    EXPECT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_FALSE(fs::exists(options.tmpdirPath));
    for (const auto& report : installReports()) EXPECT_NE(report.fields.at("resultCode"), "0");
    expectWrittenOnly({});
}

// A read-only TMPDIR (a read-only mount, which binds root too): nothing is installed, and the
// run does not hang or crash.
TEST_F(HostileInstall, ReadOnlyTmpdirInstallsNothing) {
    const std::string readOnly = m_dir.file("tmp/readonly");
    fs::create_directories(readOnly);
    if (mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
        GTEST_SKIP() << "cannot make a read-only mount here";
    }
    RunOptions options;
    options.tmpdir = Tmpdir::Given;
    options.tmpdirPath = readOnly;
    run(modulePage(), options);
    umount(readOnly.c_str());
    EXPECT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    for (const auto& report : installReports()) EXPECT_NE(report.fields.at("resultCode"), "0");
    fs::remove(readOnly);
    expectWrittenOnly({});
}

// A TMPDIR longer than the 1024-byte folder template is refused, never overrun: the download
// has nowhere to go, so the package fails its check and the run ends.
TEST_F(HostileInstall, OverlongTmpdirIsRefused) {
    std::string longDir = m_dir.file("tmp");
    while (longDir.size() < 1100) longDir += "/" + std::string(100, 'd');
    fs::create_directories(longDir);
    RunOptions options;
    options.tmpdir = Tmpdir::Given;
    options.tmpdirPath = longDir;
    run(modulePage(), options);
    expectCompletedRun();
    for (const auto& report : installReports()) EXPECT_NE(report.fields.at("resultCode"), "0");
    EXPECT_TRUE(fs::is_empty(longDir));
    fs::remove_all(m_dir.file("tmp/" + std::string(100, 'd')));
    expectWrittenOnly({});
}

}  // namespace
}  // namespace quillmar::e2e
