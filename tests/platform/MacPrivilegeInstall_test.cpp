// MacPrivilegeInstall with the real stand-ins: askpass, hdiutil, installer, the helper program.
#include "platform/mac/MacPrivilegeInstall.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/services/macpaths.h"
#include "tests/support/TempDir.h"
#include "tests/support/Archives.h"
#include "tests/support/RunAs.h"
#include "tests/support/ScopedEnv.h"

using quillmar::testing::readFile;
using quillmar::testing::TempDir;

namespace {

// Builds the smallest Info.plist the tests need, with only CFBundleExecutable set, so a bundle's
// executable name is the one thing read from it; working apps pass "Tool" and the refused app
// passes a path with "..".
std::string infoPlist(const std::string& executable) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>\n"
           "<key>CFBundleExecutable</key><string>" +
           executable + "</string>\n</dict></plist>\n";
}

// The size check comes first, so the compare offset cannot wrap below zero when end is longer than
// text.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Counts the entries readdir returns and subtracts the "." and ".." every folder lists; if opendir
// fails the pointer is null, the loop never runs and the result is -2, so expectTmpEmpty fails
// instead of passing on a missing folder.
int entriesIn(const std::string& dir) {
    int count = 0;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    while (d && readdir(d.get()) != nullptr) ++count;
    return count - 2;
}

class MacPrivilegeInstallTest : public ::testing::Test {
protected:
    // The process environment outlives each test, so the askpass and log variables another test
    // set are cleared here, and TMPDIR is pointed at m_tmp so any mount point left behind can be
    // counted; m_sentinel is only a path, and the file exists once an app has run.
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "installing needs root; the user's path is below";
        unsetenv("SUDO_ASKPASS");
        unsetenv("QUILLMAR_LOG");
        m_tmpdir = std::make_unique<quillmar::testing::ScopedEnv>("TMPDIR", m_tmp.path());
        m_sentinel = m_work.file("ran");
    }

    // A package that installs "payload" at <install folder>/<name>.
    std::string makePackage(const std::string& pkgName, const std::string& name) {
        // Each package gets its own numbered root folder from m_count, so one package never
        // carries another's payload.
        std::string root = m_work.file("pkgroot-" + std::to_string(m_count++));
        // write takes a path relative to m_work, so m_work's path and its slash are cut off; the
        // payload sits under relativeTarget, which places it in m_installed once the installer
        // unpacks it at the system root.
        m_work.write(root.substr(m_work.path().size() + 1) + "/" + relativeTarget() + "/" + name,
                     "payload " + name);
        std::string pkg = m_work.file(pkgName);
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(quillmar::testing::makePackage(root, pkg));
        return pkg;
    }
    // An application bundle whose executable leaves a mark and prints nothing.
    void makeApp(const TempDir& where, const std::string& app) {
        where.write(app + "/Contents/Info.plist", infoPlist("Tool"));
        where.script(app + "/Contents/MacOS/Tool", "echo ran > '" + m_sentinel + "'\n");
    }
    std::string makeImage(const std::string& imageName, const std::string& folder) {
        std::string image = m_work.file(imageName);
        EXPECT_TRUE(quillmar::testing::makeImage(folder, image));
        return image;
    }
    std::string installed(const std::string& name) const {
        return readFile(m_installed.file(name));
    }
    // Strips QUILLMAR_SYSTEM_ROOT and the slash after it, so m_installed must lie under that root;
    // with root "/r" and m_installed "/r/tmp/abc" the result is "tmp/abc".
    std::string relativeTarget() const {
        return m_installed.path().substr(std::string(QUILLMAR_SYSTEM_ROOT).size() + 1);
    }
    // Nothing is left in TMPDIR: mount points are detached and removed.
    void expectTmpEmpty() const { EXPECT_EQ(entriesIn(m_tmp.path()), 0); }

    TempDir m_work;
    TempDir m_tmp;
    // Held by pointer so it can be made in SetUp once m_tmp exists; declared after m_tmp, it is
    // destroyed before it.
    std::unique_ptr<quillmar::testing::ScopedEnv> m_tmpdir;
    // The install target, made inside the folder QM_MAC_PATH gives for "/tmp", which is what
    // relativeTarget relies on.
    TempDir m_installed{QM_MAC_PATH("/tmp")};
    std::string m_sentinel;
    int m_count = 0;
    MacPrivilegeInstall m_installer;
};

// The script appends the two bytes "x\n" to calls on each run and exits with answer, so
// askpassCalls divides the byte count by 2: two prompts leave 4 bytes and give 2.
std::string makeAskpass(const TempDir& dir, int answer) {
    return dir.script(
        "askpass", "echo x >> '" + dir.file("calls") + "'\nexit " + std::to_string(answer) + "\n");
}

size_t askpassCalls(const TempDir& dir) {
    return readFile(dir.file("calls")).size() / 2;
}

// A granted right is kept: the second acquire asks nothing, and only after a drop does the next
// acquire prompt again.
TEST_F(MacPrivilegeInstallTest, TheUserIsAskedOnceUntilTheRightsAreDropped) {
    TempDir dir;
    setenv("SUDO_ASKPASS", makeAskpass(dir, 0).c_str(), 1);
    EXPECT_EQ(m_installer.acquirePrivilege(), 0);
    EXPECT_EQ(m_installer.acquirePrivilege(), 0);
    EXPECT_EQ(askpassCalls(dir), 1u);
    EXPECT_EQ(m_installer.dropPrivilege(), 0);
    EXPECT_EQ(m_installer.dropPrivilege(), 0) << "the second drop frees nothing";
    EXPECT_EQ(m_installer.acquirePrivilege(), 0);
    EXPECT_EQ(askpassCalls(dir), 2u);

    // A refusal is the user's cancel, and stays one until the rights are dropped.
    TempDir refusing;
    setenv("SUDO_ASKPASS", makeAskpass(refusing, 1).c_str(), 1);
    // The factory's object is owned here and is checked to keep a refusal the same way the
    // fixture's installer keeps a grant.
    std::unique_ptr<PrivilegeInstall> other(PrivilegeInstall::getPrivilegeInstall());
    EXPECT_EQ(other->acquirePrivilege(), errAuthorizationCanceled);
    EXPECT_EQ(other->acquirePrivilege(), errAuthorizationCanceled);
    EXPECT_EQ(askpassCalls(refusing), 1u);
    EXPECT_EQ(other->dropPrivilege(), 0);
    // After the drop the refusing script is asked again, which the second count of 2 proves.
    EXPECT_EQ(other->acquirePrivilege(), errAuthorizationCanceled);
    EXPECT_EQ(askpassCalls(refusing), 2u);
}

TEST_F(MacPrivilegeInstallTest, PackagesAndImagesInstallOnBothRoutes) {
    ASSERT_EQ(m_installer.acquirePrivilege(), 0);
    std::string pkg = makePackage("Plain.pkg", "plain");
    testing::internal::CaptureStdout();
    // For a plain package the options are not used, so any text passes.
    EXPECT_EQ(m_installer.installWithPrivilege(pkg, "ignored"), 0);
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(installed("plain"), "payload plain");
    EXPECT_NE(trace.find("installWithPrivilege has succeeded with " + pkg + "\n"),
              std::string::npos);
    std::string log = m_installer.getInstallLog();
    // rfind with position 0 is a starts-with test: the log must begin with the installer's first
    // line.
    EXPECT_EQ(log.rfind("installer: Package name is Plain\n", 0), 0u) << log;
    EXPECT_NE(trace.find(log), std::string::npos) << "the output is copied to the trace";

    // The .keep file makes the folder with a space in its name, so the package built next lands
    // inside what the image is made from.
    m_work.write("image/Sub Dir/.keep", "");
    std::string inner = makePackage("image/Sub Dir/In Image.pkg", "from image");
    std::string image = makeImage("Module.dmg", m_work.file("image"));
    // For an image the options name the package by its path inside the image.
    EXPECT_EQ(m_installer.installWithPrivilege(image, "Sub Dir/In Image.pkg"), 0);
    EXPECT_EQ(installed("from image"), "payload from image");
    expectTmpEmpty();

    std::string daemonPkg = makePackage("Daemon.pkg", "daemon");
    EXPECT_EQ(m_installer.installWithPrivilegeDaemon(daemonPkg, ""), 0);
    EXPECT_EQ(installed("daemon"), "payload daemon");
    log = m_installer.getInstallLog();
    EXPECT_TRUE(endsWith(log, "\ninstaller exit status successful.\n")) << log;

    // The installed file is removed first, so its reappearance proves the daemon route installed
    // from the image.
    unlink(m_installed.file("from image").c_str());
    EXPECT_EQ(m_installer.installWithPrivilegeDaemon(image, "Sub Dir/In Image.pkg"), 0);
    EXPECT_EQ(installed("from image"), "payload from image");
    expectTmpEmpty();
}

// An application's executable is run; its having run is the success, whatever it printed.
TEST_F(MacPrivilegeInstallTest, ApplicationsAreRun) {
    ASSERT_EQ(m_installer.acquirePrivilege(), 0);
    makeApp(m_work, "Direct.app");
    EXPECT_EQ(m_installer.installWithPrivilege(m_work.file("Direct.app"), ""), 0);
    EXPECT_EQ(readFile(m_sentinel), "ran\n");
    // Running an app produces no install log, even though the run succeeded.
    EXPECT_EQ(m_installer.getInstallLog(), "");

    // The mark is removed before each run so each route must write it again.
    unlink(m_sentinel.c_str());
    EXPECT_EQ(m_installer.installWithPrivilegeDaemon(m_work.file("Direct.app"), ""), 0);
    EXPECT_EQ(readFile(m_sentinel), "ran\n");

    TempDir imageFolder(m_work.path());
    makeApp(imageFolder, "In Image.app");
    std::string image = makeImage("App.dmg", imageFolder.path());
    // Both routes are run on the same image, and each must detach and remove its mount point.
    for (bool daemon : {false, true}) {
        unlink(m_sentinel.c_str());
        int result = daemon ? m_installer.installWithPrivilegeDaemon(image, "In Image.app")
                            : m_installer.installWithPrivilege(image, "In Image.app");
        EXPECT_EQ(result, 0) << daemon;
        EXPECT_EQ(readFile(m_sentinel), "ran\n") << daemon;
        expectTmpEmpty();
    }
}

TEST_F(MacPrivilegeInstallTest, FailuresGiveMinusOneAndTheirLog) {
    ASSERT_EQ(m_installer.acquirePrivilege(), 0);
    std::string broken = m_work.write("Broken.pkg", "not a package\n");
    // A file the installer rejects gives -1, and its own failure message becomes the log.
    EXPECT_EQ(m_installer.installWithPrivilege(broken, ""), -1);
    std::string log = m_installer.getInstallLog();
    EXPECT_NE(log.find("installer: The install failed.\n"), std::string::npos) << log;
    EXPECT_EQ(m_installer.installWithPrivilegeDaemon(broken, ""), -1);
    log = m_installer.getInstallLog();
    EXPECT_TRUE(endsWith(log, "\ninstaller exit status fail:256.\n")) << log;

    // An image that cannot be attached: the warning, no installer run, and the warning is the
    // log (never the previous run's output).
    std::string notImage = m_work.write("NotImage.dmg", "plain text\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_installer.installWithPrivilege(notImage, "x.pkg"), -1);
    std::string trace = testing::internal::GetCapturedStdout();
    // Only the command up to the mount point's "QM." prefix is matched; the rest of that name is
    // not checked.
    const std::string warning = "[Warning] mount error by hdiutil 256 : hdiutil attach " +
                                notImage + " -readonly -verbose -verify -nobrowse -mountpoint " +
                                m_tmp.path() + "/QM.";
    EXPECT_NE(trace.find(warning), std::string::npos) << trace;
    // The log must start with the warning, so the broken package's output from before is not kept.
    EXPECT_EQ(m_installer.getInstallLog().rfind(warning, 0), 0u) << m_installer.getInstallLog();
    expectTmpEmpty();

    // A name that leads out of the image is not run, the image is still detached, and the log
    // says what was refused and why.
    makePackage("Outside.pkg", "outside");
    m_work.write("image/x", "");
    std::string image = makeImage("Escape.dmg", m_work.file("image"));
    // The options climb out of the mount point to a real package in m_work; the ".." alone is
    // enough to refuse them.
    const std::string escape = "../../" + m_work.path() + "/Outside.pkg";
    EXPECT_EQ(m_installer.installWithPrivilege(image, escape), -1);
    EXPECT_EQ(m_installer.getInstallLog(), "[Warning] install options \"" + escape +
                                               "\" refused: \"..\" leads out of the disk image\n");
    // An image with empty options is refused too, since no package inside is named.
    EXPECT_EQ(m_installer.installWithPrivilege(image, ""), -1);
    EXPECT_EQ(m_installer.getInstallLog(),
              "[Warning] install options \"\" refused: they name no package inside the disk "
              "image\n");
    // The refused package must not have been installed by either call.
    EXPECT_FALSE(quillmar::testing::pathExists(m_installed.file("outside")));
    expectTmpEmpty();

    // A bundle whose executable name climbs out of the bundle, and a bundle that does not exist,
    // both give -1.
    m_work.write("NoExecutable.app/Contents/Info.plist", infoPlist("../../../bin/true"));
    EXPECT_EQ(m_installer.installWithPrivilege(m_work.file("NoExecutable.app"), ""), -1);
    EXPECT_EQ(m_installer.installWithPrivilege(m_work.file("Missing.app"), ""), -1);

    // A TMPDIR too long for the mount point's path buffer is refused.
    quillmar::testing::ScopedEnv longTmpdir("TMPDIR", m_tmp.path() + "/" + std::string(1100, 'd'));
    EXPECT_EQ(m_installer.installWithPrivilege(image, "x"), -1);
}

// Names with white space, quotes, ";", "$(...)" and new lines reach the programs as they are.
TEST_F(MacPrivilegeInstallTest, HostileNamesInstallTheRightFileAndRunNothingElse) {
    ASSERT_EQ(m_installer.acquirePrivilege(), 0);
    // A shell would run these in the current folder, the one m_sentinel is in.
    ASSERT_EQ(chdir(m_work.path().c_str()), 0);
    // Holds a space, both quote kinds, ";", "$(...)", backticks and a new line in one name.
    std::string hostile = "a b'c\"d;e$(touch ran)`touch ran`\nf";
    std::string pkg = makePackage(hostile + ".pkg", hostile);
    EXPECT_EQ(m_installer.installWithPrivilege(pkg, ""), 0);
    EXPECT_EQ(installed(hostile), "payload " + hostile);

    m_work.write("image/.keep", "");
    makePackage("image/" + hostile + " inner.pkg", hostile + " inner");
    std::string image = makeImage(hostile + ".dmg", m_work.file("image"));
    EXPECT_EQ(m_installer.installWithPrivilege(image, hostile + " inner.pkg"), 0);
    unlink(m_installed.file(hostile + " inner").c_str());
    EXPECT_EQ(m_installer.installWithPrivilegeDaemon(image, hostile + " inner.pkg"), 0);
    EXPECT_EQ(installed(hostile + " inner"), "payload " + hostile + " inner");
    // No sentinel means neither command substitution in the names was ever run.
    EXPECT_FALSE(quillmar::testing::pathExists(m_sentinel));
    expectTmpEmpty();
}

// Not as root, sudo decides; the user who refuses gets nothing installed.
TEST(MacPrivilegeInstallAsUser, WithoutRightsNothingIsInstalled) {
    TempDir dir;
    std::string askpass = makeAskpass(dir, 1);
    // The folder goes to an ordinary user so that user can run the askpass script and append to
    // its calls file.
    dir.giveTo(quillmar::testing::kNobody, quillmar::testing::kNogroup);
    // Each failing step returns its own code, 1 to 3, so a non-zero answer tells which step went
    // wrong.
    int answer = quillmar::testing::asOrdinaryUser([&] {
        setenv("SUDO_ASKPASS", askpass.c_str(), 1);
        MacPrivilegeInstall installer;
        if (installer.acquirePrivilege() != errAuthorizationCanceled) return 1;
        // Without rights the install gives -1 and leaves the log empty, so the installer never
        // ran.
        if (installer.installWithPrivilegeDaemon(dir.file("x.pkg"), "") != -1) return 2;
        return installer.getInstallLog().empty() ? 0 : 3;
    });
    EXPECT_EQ(answer, 0);
}

}  // namespace
