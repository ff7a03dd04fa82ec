// The helper program checked line by line against its standard-output contract with the
// plug-in, on real images and packages through the hdiutil and installer stand-ins.
#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/services/macpaths.h"
#include "tests/support/TempDir.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Archives.h"
#include "tests/support/TextLines.h"
#include "tests/support/RunAs.h"
#include "tests/support/ScopedEnv.h"

using quillmar::testing::ProcessResult;
using quillmar::testing::readFile;
using quillmar::testing::TempDir;

namespace {

std::string helperPath() {
    const char* build = getenv("QUILLMAR_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") +
           "/Quillmar.plugin/Contents/MacOS/quillmar-installer";
}

int entriesIn(const std::string& dir) {
    int count = 0;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    while (d && readdir(d.get()) != nullptr) ++count;
    return count - 2;
}

const char kSuccessLines[] =
    "installer: Installing at base path /\n"
    "installer:PHASE:Preparing for installation...\n"
    "installer:PHASE:Preparing the disk...\n"
    "installer:PHASE:Writing files...\n"
    "installer:PHASE:Finishing the Installation...\n"
    "installer:%100.000000\n"
    "installer:PHASE:The software was successfully installed.\n"
    "installer: The install was successful.\n";

class QuillmarInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("QUILLMAR_LOG");
        m_tmpdir = std::make_unique<quillmar::testing::ScopedEnv>("TMPDIR", m_tmp.path());
    }
    ProcessResult run(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {helperPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        return quillmar::testing::runProcess(argv);
    }
    // A package that installs "payload <name>" at <install folder>/<name>.
    std::string makePackage(const std::string& pkgPath, const std::string& name) {
        std::string root = m_work.file("pkgroot-" + std::to_string(m_count++));
        m_work.write(root.substr(m_work.path().size() + 1) + "/" + relativeTarget() + "/" + name,
                     "payload " + name);
        EXPECT_TRUE(quillmar::testing::makePackage(root, pkgPath));
        return pkgPath;
    }
    std::string relativeTarget() const {
        return m_installed.path().substr(std::string(QUILLMAR_SYSTEM_ROOT).size() + 1);
    }
    std::string installed(const std::string& name) const {
        return readFile(m_installed.file(name));
    }
    // Installing writes into the build's system root, which root or the tree's owner can.
    static bool rootIsWritable() { return access(QM_MAC_PATH("/tmp"), W_OK) == 0; }

    TempDir m_work;
    TempDir m_tmp;
    std::unique_ptr<quillmar::testing::ScopedEnv> m_tmpdir;
    TempDir m_installed{QM_MAC_PATH("/tmp")};
    int m_count = 0;
};

TEST_F(QuillmarInstallerTest, PackageWithoutOptionsIsInstalledWithoutHdiutil) {
    if (!rootIsWritable()) GTEST_SKIP() << "the system root is not writable";
    std::string pkg = makePackage(m_work.file("Plain.pkg"), "plain");
    ProcessResult result = run({pkg});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "installer: Package name is Plain\n" + std::string(kSuccessLines) +
                              "installer exit status successful.\n");
    EXPECT_EQ(result.err.find("Attaching"), std::string::npos) << "no hdiutil run";
    EXPECT_EQ(installed("plain"), "payload plain");
    EXPECT_EQ(entriesIn(m_tmp.path()), 0) << "the capture file is removed";
}

TEST_F(QuillmarInstallerTest, ImageIsAttachedInstalledFromAndDetached) {
    if (!rootIsWritable()) GTEST_SKIP() << "the system root is not writable";
    makePackage(m_work.file("image/Packages/Inner.pkg"), "inner");
    ASSERT_TRUE(quillmar::testing::makeImage(m_work.file("image"), m_work.file("Module.dmg")));
    ProcessResult result = run({m_work.file("Module.dmg"), "Packages/Inner.pkg"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "installer: Package name is Inner\n" + std::string(kSuccessLines) +
                              "installer exit status successful.\n");
    EXPECT_NE(result.err.find("Attaching"), std::string::npos) << "hdiutil talks on stderr";
    EXPECT_NE(result.err.find("ejected."), std::string::npos);
    EXPECT_EQ(installed("inner"), "payload inner");
    EXPECT_EQ(entriesIn(m_tmp.path()), 0) << "the mount point is removed after detaching";
}

// The installer's output arrives whole, longer than one 1023-byte piece, and its exit code 1
// reads as the wait status 256.
TEST_F(QuillmarInstallerTest, FailedInstallerOutputArrivesWholeWithItsWaitStatus) {
    std::string missing = m_work.path();
    for (int i = 0; i < 6; ++i) missing += "/" + std::string(200, char('a' + i));
    missing += "/Missing.pkg";
    ProcessResult result = run({missing});
    EXPECT_EQ(result.exitCode, 0) << "the run reached its end";
    std::string expected =
        "installer: Package name is Missing\n"
        "installer: Installing at base path /\n"
        "installer:PHASE:Preparing for installation...\n"
        "installer: Error - the package path specified was invalid: '" +
        missing +
        "'\n"
        "installer: The install failed.\n"
        "installer exit status fail:256.\n";
    EXPECT_GT(expected.size(), 1023u);
    EXPECT_EQ(result.out, expected);

    // A name ending in the disk-image suffix in capitals is a package, not an image.
    m_work.write("Upper.DMG", "not a package");
    result = run({m_work.file("Upper.DMG"), "ignored.pkg"});
    EXPECT_EQ(result.err.find("Attaching"), std::string::npos);
    EXPECT_NE(result.out.find("installer: Package name is Upper.DMG\n"), std::string::npos);
    EXPECT_EQ(quillmar::testing::splitLines(result.out).back(), "installer exit status fail:256.");
}

TEST_F(QuillmarInstallerTest, ImageThatCannotBeAttachedPrintsOnlyTheWarning) {
    std::string image = m_work.write("Broken.dmg", "not an image");
    ProcessResult result = run({image, "x.pkg"});
    EXPECT_EQ(result.exitCode, 1);
    std::string start = "[Warning] mount error by hdiutil 256 : hdiutil attach " + image +
                        " -readonly -verbose -verify -nobrowse -mountpoint " + m_tmp.path() +
                        "/QM.";
    ASSERT_EQ(result.out.size(), start.size() + 7) << result.out;  // "XXXXXX\n" made unique
    EXPECT_EQ(result.out.substr(0, start.size()), start);
    EXPECT_EQ(result.out.back(), '\n');
    EXPECT_EQ(entriesIn(m_tmp.path()), 0) << "the unused mount point is removed";
}

TEST_F(QuillmarInstallerTest, MissingFileArgumentIsAUsageError) {
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
        ProcessResult result = run(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("usage: quillmar-installer FILE [OPTIONS]", 0), 0u);
    }
}

// A TMPDIR too long for the 1024-byte path buffer is refused: for an image the mount point
// cannot be made; for a package the capture file cannot, and the installer is not run.
TEST_F(QuillmarInstallerTest, OverlongTmpdirIsRefused) {
    if (!rootIsWritable()) GTEST_SKIP() << "the system root is not writable";
    std::string pkg = makePackage(m_work.file("Plain.pkg"), "plain");
    m_work.write("image/x", "");
    ASSERT_TRUE(quillmar::testing::makeImage(m_work.file("image"), m_work.file("Module.dmg")));
    quillmar::testing::ScopedEnv longTmpdir("TMPDIR", m_tmp.path() + "/" + std::string(1100, 't'));

    ProcessResult image = run({m_work.file("Module.dmg"), "x"});
    EXPECT_EQ(image.exitCode, 1);
    EXPECT_EQ(image.out.rfind("[Warning] mount error by hdiutil -1 : hdiutil attach ", 0), 0u)
        << image.out;

    ProcessResult package = run({pkg});
    EXPECT_EQ(package.exitCode, 0);
    EXPECT_EQ(package.out, "installer exit status fail:256.\n");
    EXPECT_FALSE(quillmar::testing::pathExists(m_installed.file("plain")));
}

TEST_F(QuillmarInstallerTest, LogTakesTheRunWhenAsked) {
    if (!rootIsWritable()) GTEST_SKIP() << "the system root is not writable";
    std::string pkg = makePackage(m_work.file("Plain.pkg"), "plain");
    std::string log = m_work.file("helper.log");
    setenv("QUILLMAR_LOG", log.c_str(), 1);
    ProcessResult result = run({pkg});
    EXPECT_EQ(quillmar::testing::splitLines(result.out).back(),
              "installer exit status successful.");
    std::string logged = readFile(log);
    EXPECT_EQ(logged.rfind("\n\nstart quillmar installer\n", 0), 0u) << logged;
    EXPECT_NE(logged.find("installer exit status:0\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("installer:installer: Package name is Plain\n"), std::string::npos);
}

// Names with white space, quotes, ";", "$(...)" and new lines, and a package name that leads
// out of the image.
TEST_F(QuillmarInstallerTest, HostileNamesInstallTheRightFileAndRunNothingElse) {
    if (!rootIsWritable()) GTEST_SKIP() << "the system root is not writable";
    ASSERT_EQ(chdir(m_work.path().c_str()), 0);  // where a shell would have run "touch ran"
    std::string hostile = "-a b'c\"d;e$(touch ran)`touch ran`|touch ran\nf";
    makePackage(m_work.file("image/" + hostile + ".pkg"), hostile);
    std::string image = m_work.file(hostile + ".dmg");
    ASSERT_TRUE(quillmar::testing::makeImage(m_work.file("image"), image));
    ProcessResult result = run({image, hostile + ".pkg"});
    EXPECT_EQ(quillmar::testing::splitLines(result.out).back(), "installer exit status successful.")
        << result.out << result.err;
    EXPECT_EQ(installed(hostile), "payload " + hostile);
    EXPECT_FALSE(quillmar::testing::pathExists(m_work.file("ran")));
}

// Options that do not name a package inside the image run nothing. What was refused, and why,
// is what the plug-in reads back (and sends to the site) and what the log says; no stale error
// number of an installer that was never started.
TEST_F(QuillmarInstallerTest, RefusedOptionsSayWhatWasRefusedAndWhy) {
    if (!rootIsWritable()) GTEST_SKIP() << "the system root is not writable";
    makePackage(m_work.file("image/Inner.pkg"), "inner");
    std::string image = m_work.file("Module.dmg");
    ASSERT_TRUE(quillmar::testing::makeImage(m_work.file("image"), image));
    // "../" out of the mount point would reach this package in TMPDIR.
    const std::string outside = makePackage(m_tmp.file("Outside.pkg"), "outside");
    std::string log = m_work.file("helper.log");
    quillmar::testing::ScopedEnv logging("QUILLMAR_LOG", log);
    struct Case {
        std::string options, reason;
    };
    const Case cases[] = {
        {"../Outside.pkg", "\"..\" leads out of the disk image"},
        {"Packages/../../Outside.pkg", "\"..\" leads out of the disk image"},
        {outside, "an absolute path leads out of the disk image"},
        {"", "they name no package inside the disk image"},
    };
    for (const Case& c : cases) {
        unlink(log.c_str());
        ProcessResult result = run({image, c.options});
        const std::string line =
            "[Warning] install options \"" + c.options + "\" refused: " + c.reason + "\n";
        EXPECT_EQ(result.exitCode, 0) << c.options;
        EXPECT_EQ(result.out, line + "installer exit status fail:256.\n");
        const std::string logged = readFile(log);
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
        EXPECT_EQ(logged.find("exec installer fail"), std::string::npos) << logged;
        EXPECT_NE(logged.find("installer exit status:256\n"), std::string::npos) << logged;
    }
    EXPECT_FALSE(quillmar::testing::pathExists(m_installed.file("outside")));
    EXPECT_FALSE(quillmar::testing::pathExists(m_installed.file("inner")));
    EXPECT_EQ(entriesIn(m_tmp.path()), 1) << "only Outside.pkg is left";
}

// A symbolic link inside the image, as the package itself or as a folder on the way to it,
// would lead the installer to a package outside the image: it is not followed, and nothing
// runs.
TEST_F(QuillmarInstallerTest, LinksInsideTheImageAreNotFollowed) {
    if (!rootIsWritable()) GTEST_SKIP() << "the system root is not writable";
    makePackage(m_work.file("outside/Planted.pkg"), "planted");
    std::filesystem::create_directories(m_work.file("image"));
    std::filesystem::create_symlink(m_work.file("outside/Planted.pkg"),
                                    m_work.file("image/Module.pkg"));
    std::filesystem::create_symlink(m_work.file("outside"), m_work.file("image/Folder"));
    ASSERT_TRUE(quillmar::testing::makeImage(m_work.file("image"), m_work.file("Module.dmg")));
    for (const char* option : {"Module.pkg", "Folder/Planted.pkg"}) {
        ProcessResult result = run({m_work.file("Module.dmg"), option});
        EXPECT_EQ(result.out, "[Warning] install options \"" + std::string(option) +
                                  "\" refused: the disk image holds no plain file there that "
                                  "is not reached through a link\ninstaller exit status "
                                  "fail:256.\n")
            << option;
    }
    EXPECT_FALSE(quillmar::testing::pathExists(m_installed.file("planted")));
    EXPECT_EQ(entriesIn(m_tmp.path()), 0) << "detached and removed all the same";
}

// As an ordinary user the image is mounted with squashfuse where /dev/fuse is the user's to use,
// and extracted where it is not; either way the package is installed and nothing stays mounted
// or behind.
TEST_F(QuillmarInstallerTest, AsAnOrdinaryUserTheImageIsInstalledFromAndCleanedUp) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become the user nobody";
    // The file alone: an ordinary user may write the install folder, not its parents.
    const std::string member = relativeTarget() + "/inner";
    m_work.write("pkgroot/" + member, "payload inner");
    m_work.write("image/.keep", "");
    ASSERT_TRUE(quillmar::testing::makeRawPackage(m_work.file("pkgroot"),
                                                  m_work.file("image/Inner.pkg"), {member}));
    ASSERT_TRUE(quillmar::testing::makeImage(m_work.file("image"), m_work.file("Module.dmg")));
    m_tmp.giveTo(quillmar::testing::kNobody, quillmar::testing::kNogroup);
    m_work.giveTo(quillmar::testing::kNobody, quillmar::testing::kNogroup);
    m_installed.giveTo(quillmar::testing::kNobody, quillmar::testing::kNogroup);
    int answer = quillmar::testing::asNobody([&] {
        ProcessResult result = run({m_work.file("Module.dmg"), "Inner.pkg"});
        // The run's output goes back to the parent through a file of the work folder.
        m_work.write("out", result.out);
        m_work.write("err", result.err);
        return result.exitCode;
    });
    ASSERT_EQ(answer, 0);
    const std::string out = readFile(m_work.file("out"));
    const std::string err = readFile(m_work.file("err"));
    EXPECT_EQ(out, "installer: Package name is Inner\n" + std::string(kSuccessLines) +
                       "installer exit status successful.\n")
        << err;
    const bool extracted = err.find("(extracted)") != std::string::npos;
    const bool fuseMounted = err.find("fuse.squashfuse") != std::string::npos;
    EXPECT_TRUE(extracted || fuseMounted) << err;
    EXPECT_EQ(installed("inner"), "payload inner");
    EXPECT_EQ(entriesIn(m_tmp.path()), 0) << "mount point and extraction removed";
    EXPECT_EQ(readFile("/proc/self/mounts").find(m_tmp.path()), std::string::npos)
        << "nothing stays mounted";
}

}  // namespace
