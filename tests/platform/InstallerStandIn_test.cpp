// The installer stand-in, run as a program on real tar packages.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/compat/macpaths.h"
#include "tests/support/TempDir.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Archives.h"
#include "tests/support/TextLines.h"

using quillmar::testing::ProcessResult;
using quillmar::testing::readFile;
using quillmar::testing::runProcess;
using quillmar::testing::TempDir;

namespace {

class InstallerStandInTest : public ::testing::Test {
protected:
    // Installing writes into the build's system root, which root or the tree's owner can.
    void SetUp() override {
        if (m_installed.path().empty()) GTEST_SKIP() << "the system root is not writable";
    }
    // Packages install under the system root; each test installs into a folder of its own there.
    std::string target() const { return m_installed.path(); }
    std::string relativeTarget() const {
        return target().substr(std::string(QUILLMAR_SYSTEM_ROOT).size() + 1);
    }
    ProcessResult install(const std::string& pkg) const {
        return runProcess({QM_PATH_INSTALLER, "-verbose", "-dumplog", "-pkg", pkg, "-target", "/"});
    }
    static std::string lastLine(const std::string& text) {
        auto all = quillmar::testing::splitLines(text);
        return all.empty() ? "" : all.back();
    }

    TempDir m_work;
    TempDir m_installed{QM_MAC_PATH("/tmp")};
};

TEST_F(InstallerStandInTest, PackageInstallsUnderTheSystemRoot) {
    std::string name = "we'ird; $(touch x) name\n.txt";
    m_work.write("pkgroot/" + relativeTarget() + "/Library/" + name, "payload\n");
    std::string pkg = m_work.file("Example Module.pkg");
    ASSERT_TRUE(quillmar::testing::makePackage(m_work.file("pkgroot"), pkg));

    ProcessResult result = install(pkg);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    auto out = quillmar::testing::splitLines(result.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "installer: Package name is Example Module");
    EXPECT_EQ(out[1], "installer: Installing at base path /");
    EXPECT_EQ(out.back(), "installer: The install was successful.");
    EXPECT_EQ(readFile(target() + "/Library/" + name), "payload\n");
    EXPECT_NE(result.err.find("Library/"), std::string::npos) << "-dumplog lists the files";
}

// Nothing of a refused package is written, and its output never says "successful".
TEST_F(InstallerStandInTest, RefusedPackagesFailAndWriteNothing) {
    m_work.write("inside/dir/ok.txt", "ok\n");
    m_work.write("escape.txt", "escaped\n");
    std::string absolute = m_work.file("absolute.txt");
    m_work.write("absolute.txt", "absolute\n");
    ASSERT_TRUE(quillmar::testing::makeRawPackage(m_work.file("inside"), m_work.file("dotdot.pkg"),
                                                  {"dir/ok.txt", "dir/../../escape.txt"}));
    ASSERT_TRUE(quillmar::testing::makeRawPackage(
        m_work.file("inside"), m_work.file("absolute.pkg"), {"dir/ok.txt", absolute}));
    m_work.write("empty.pkg", std::string(10240, '\0'));  // the end-of-archive blocks only
    m_work.write("text.pkg", "not a package\n");
    m_work.write("folder.pkg/Contents/file", "x");

    for (const char* pkg :
         {"dotdot.pkg", "absolute.pkg", "empty.pkg", "text.pkg", "folder.pkg", "missing.pkg"}) {
        ProcessResult result = install(m_work.file(pkg));
        EXPECT_EQ(result.exitCode, 1) << pkg;
        EXPECT_EQ(lastLine(result.out), "installer: The install failed.") << pkg;
        EXPECT_EQ(result.out.find("successful"), std::string::npos) << pkg;
    }
    EXPECT_FALSE(quillmar::testing::pathExists(QM_MAC_PATH("/dir")));
    EXPECT_FALSE(quillmar::testing::pathExists(QM_MAC_PATH("/escape.txt")));
    EXPECT_FALSE(quillmar::testing::pathExists(QM_MAC_PATH("") + absolute));
}

TEST_F(InstallerStandInTest, BadCommandLinesFail) {
    m_work.write("pkgroot/" + relativeTarget() + "/f", "f");
    std::string pkg = m_work.file("p.pkg");
    ASSERT_TRUE(quillmar::testing::makePackage(m_work.file("pkgroot"), pkg));
    ProcessResult otherTarget =
        runProcess({QM_PATH_INSTALLER, "-pkg", pkg, "-target", "/Volumes/X"});
    EXPECT_EQ(otherTarget.exitCode, 1);
    EXPECT_EQ(lastLine(otherTarget.out), "installer: The install failed.");
    EXPECT_EQ(runProcess({QM_PATH_INSTALLER, "-pkg", pkg}).exitCode, 1);
    EXPECT_EQ(runProcess({QM_PATH_INSTALLER, "-target", "/"}).exitCode, 1);
    EXPECT_EQ(runProcess({QM_PATH_INSTALLER, "-pkg", pkg, "-target", "/", "-x"}).exitCode, 1);
    EXPECT_FALSE(quillmar::testing::pathExists(target() + "/f"));
}

// Links may not lead out of the target: a symbolic link planted by one package would let a
// later package write through it anywhere. Links that stay inside install as they are.
TEST_F(InstallerStandInTest, LinksLeadingOutOfTheTargetAreRefused) {
    const std::string inside = relativeTarget() + "/Bundle";
    const std::string outside = m_work.file("outside");
    m_work.write("outside/keep", "keep");
    struct Case {
        const char* label;
        std::string linkName;  // relative to the package root
        std::string target;
        bool hard;
        bool accepted;
    };
    const Case cases[] = {
        {"absolute symbolic link", inside + "/abs", outside, false, false},
        {"symbolic link climbing out", inside + "/up", "../../../../../../../../../../tmp", false,
         false},
        {"symbolic link climbing out of its folder only", inside + "/Versions/Current", "../A",
         false, true},
        {"framework link", inside + "/Headers", "Versions/A/Headers", false, true},
        {"hard link to another member", inside + "/copy", inside + "/file", true, true},
        {"hard link out of the target", inside + "/hard", "../../../etc/hostname", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir root;
        root.write(inside + "/file", "file");
        std::filesystem::create_directories(root.file(inside + "/Versions"));
        if (c.hard) {
            std::filesystem::create_hard_link(root.file(inside + "/file"), root.file(c.linkName));
        } else {
            std::filesystem::create_symlink(c.target, root.file(c.linkName));
        }
        std::string pkg = m_work.file("links.pkg");
        std::filesystem::remove(pkg);
        // The "h" transform rewrites only what hard link members point at.
        const std::string transform = "s|^.*$|" + c.target + "|RSh";
        ASSERT_EQ(runProcess({compat::systemProgramPath("tar"), "-C", root.path(), "-P",
                              "--transform", transform, "-cf", pkg, inside + "/file", c.linkName})
                      .exitCode,
                  0);
        ProcessResult result = install(pkg);
        EXPECT_EQ(result.exitCode, c.accepted ? 0 : 1) << result.out << result.err;
        EXPECT_EQ(quillmar::testing::pathExists(QM_MAC_PATH("/") + c.linkName), c.accepted);
        std::filesystem::remove_all(QM_MAC_PATH("/") + inside);
    }
    EXPECT_EQ(readFile(outside + "/keep"), "keep");
}

}  // namespace
