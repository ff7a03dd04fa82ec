// The installer stand-in, run as a program on real tar packages.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/compat/macpaths.h"
#include "tests/support/Programs.h"

using testsupport::ProgramResult;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempTree;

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
    ProgramResult install(const std::string& pkg) const {
        return runProgram({QM_PATH_INSTALLER, "-verbose", "-dumplog", "-pkg", pkg, "-target", "/"});
    }
    static std::string lastLine(const std::string& text) {
        auto all = testsupport::lines(text);
        return all.empty() ? "" : all.back();
    }

    TempTree m_work;
    TempTree m_installed{QM_MAC_PATH("/tmp")};
};

TEST_F(InstallerStandInTest, PackageInstallsUnderTheSystemRoot) {
    std::string name = "we'ird; $(touch x) name\n.txt";
    m_work.write("pkgroot/" + relativeTarget() + "/Library/" + name, "payload\n");
    std::string pkg = m_work / "Example Module.pkg";
    ASSERT_TRUE(testsupport::makePackage(m_work / "pkgroot", pkg));

    ProgramResult result = install(pkg);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    auto out = testsupport::lines(result.out);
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
    std::string absolute = m_work / "absolute.txt";
    m_work.write("absolute.txt", "absolute\n");
    ASSERT_TRUE(testsupport::makeRawPackage(m_work / "inside", m_work / "dotdot.pkg",
                                            {"dir/ok.txt", "dir/../../escape.txt"}));
    ASSERT_TRUE(testsupport::makeRawPackage(m_work / "inside", m_work / "absolute.pkg",
                                            {"dir/ok.txt", absolute}));
    m_work.write("empty.pkg", std::string(10240, '\0'));  // the end-of-archive blocks only
    m_work.write("text.pkg", "not a package\n");
    m_work.write("folder.pkg/Contents/file", "x");

    for (const char* pkg :
         {"dotdot.pkg", "absolute.pkg", "empty.pkg", "text.pkg", "folder.pkg", "missing.pkg"}) {
        ProgramResult result = install(m_work / pkg);
        EXPECT_EQ(result.exitCode, 1) << pkg;
        EXPECT_EQ(lastLine(result.out), "installer: The install failed.") << pkg;
        EXPECT_EQ(result.out.find("successful"), std::string::npos) << pkg;
    }
    EXPECT_FALSE(testsupport::exists(QM_MAC_PATH("/dir")));
    EXPECT_FALSE(testsupport::exists(QM_MAC_PATH("/escape.txt")));
    EXPECT_FALSE(testsupport::exists(QM_MAC_PATH("") + absolute));
}

TEST_F(InstallerStandInTest, BadCommandLinesFail) {
    m_work.write("pkgroot/" + relativeTarget() + "/f", "f");
    std::string pkg = m_work / "p.pkg";
    ASSERT_TRUE(testsupport::makePackage(m_work / "pkgroot", pkg));
    ProgramResult otherTarget =
        runProgram({QM_PATH_INSTALLER, "-pkg", pkg, "-target", "/Volumes/X"});
    EXPECT_EQ(otherTarget.exitCode, 1);
    EXPECT_EQ(lastLine(otherTarget.out), "installer: The install failed.");
    EXPECT_EQ(runProgram({QM_PATH_INSTALLER, "-pkg", pkg}).exitCode, 1);
    EXPECT_EQ(runProgram({QM_PATH_INSTALLER, "-target", "/"}).exitCode, 1);
    EXPECT_EQ(runProgram({QM_PATH_INSTALLER, "-pkg", pkg, "-target", "/", "-x"}).exitCode, 1);
    EXPECT_FALSE(testsupport::exists(target() + "/f"));
}

// Links may not lead out of the target: a symbolic link planted by one package would let a
// later package write through it anywhere. Links that stay inside install as they are.
TEST_F(InstallerStandInTest, LinksLeadingOutOfTheTargetAreRefused) {
    const std::string inside = relativeTarget() + "/Bundle";
    const std::string outside = m_work / "outside";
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
        TempTree root;
        root.write(inside + "/file", "file");
        std::filesystem::create_directories(root / (inside + "/Versions"));
        if (c.hard) {
            std::filesystem::create_hard_link(root / (inside + "/file"), root / c.linkName);
        } else {
            std::filesystem::create_symlink(c.target, root / c.linkName);
        }
        std::string pkg = m_work / "links.pkg";
        std::filesystem::remove(pkg);
        // The "h" transform rewrites only what hard link members point at.
        const std::string transform = "s|^.*$|" + c.target + "|RSh";
        ASSERT_EQ(runProgram({compat::systemProgramPath("tar"), "-C", root.path(), "-P",
                              "--transform", transform, "-cf", pkg, inside + "/file", c.linkName})
                      .exitCode,
                  0);
        ProgramResult result = install(pkg);
        EXPECT_EQ(result.exitCode, c.accepted ? 0 : 1) << result.out << result.err;
        EXPECT_EQ(testsupport::exists(QM_MAC_PATH("/") + c.linkName), c.accepted);
        std::filesystem::remove_all(QM_MAC_PATH("/") + inside);
    }
    EXPECT_EQ(readFile(outside + "/keep"), "keep");
}

}  // namespace
