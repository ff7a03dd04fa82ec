// The installer stand-in, run as a program on real tar packages.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <climits>
#include <algorithm>
#include <functional>
#include <set>
#include <filesystem>
#include <vector>

#include "platform/services/macpaths.h"
#include "tests/support/TempDir.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Archives.h"
#include "tests/support/RawTar.h"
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
        // ".." is refused outright: whether it stays inside depends on what is on disk.
        {"symbolic link climbing out of its folder only", inside + "/Versions/Current", "../A",
         false, false},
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
        ASSERT_EQ(runProcess({posix::systemProgramPath("tar"), "-C", root.path(), "-P",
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

// A package of symbolic links and files, each member given as "name" (a file) or
// "name -> target" (a link), made with tar.
class LinkPackages : public InstallerStandInTest {
protected:
    std::string package(const std::string& file, const std::vector<std::string>& members) {
        TempDir stage;
        const std::string pkg = m_work.file(file);
        std::vector<std::string> argv = {posix::systemProgramPath("tar"), "-P", "-cf", pkg};
        // Each member staged in a folder of its own: a file may sit "beneath" a link.
        for (size_t i = 0; i < members.size(); ++i) {
            const size_t arrow = members[i].find(" -> ");
            const std::string name = relativeTarget() + "/" + members[i].substr(0, arrow);
            const std::string folder = stage.file(std::to_string(i));
            std::filesystem::create_directories(
                std::filesystem::path(folder + "/" + name).parent_path());
            if (arrow == std::string::npos) {
                stage.write(std::to_string(i) + "/" + name, "owned");
            } else {
                std::filesystem::create_symlink(members[i].substr(arrow + 4), folder + "/" + name);
            }
            argv.insert(argv.end(), {"-C", folder, name});
        }
        std::filesystem::remove(pkg);
        EXPECT_EQ(runProcess(argv).exitCode, 0);
        return pkg;
    }
    // "q/q/.../../..": a climb that looks like staying in place when "q" is read as a folder,
    // while "q -> ." makes every ".." a real step up, past "/" and down to `outside`.
    std::string climbTo(const std::string& outside) const {
        std::string climb;
        const std::string folder = target();
        const size_t steps = std::count(folder.begin(), folder.end(), '/') + 2;
        for (size_t i = 0; i < steps; ++i) climb += "q/";
        for (size_t i = 0; i < steps; ++i) climb += "../";
        return climb + outside.substr(1);
    }
    bool installs(const std::string& pkg) {
        ProcessResult result = install(pkg);
        EXPECT_EQ(result.exitCode == 0,
                  result.out.find("installer: The install was successful.") != std::string::npos)
            << result.out;
        return result.exitCode == 0;
    }
};

// Links checked as text let a chain ("q -> .") climb out of the target, and a link left by
// one package let the next write through it. Every such package is refused whole, before
// anything of it is written; the would-be outside folder stays empty.
TEST_F(LinkPackages, ChainsLoopsAndPlantedLinksWriteNothingOutside) {
    const std::string outside = m_work.file("outside");
    std::filesystem::create_directories(outside);
    struct Case {
        const char* label;
        std::vector<std::string> first;  // installed first
        bool firstInstalls;
        std::vector<std::string> second;  // then this one
        bool secondInstalls;
    };
    const Case cases[] = {
        {"chain climbing out, then a file through it",
         {"p/keep", "p/q -> .", "p/L -> " + climbTo(outside)},
         false,
         {"p/L/owned.txt"},
         true},
        {"chain without \"..\"", {"p/q -> .", "p/L -> q/x"}, false, {"p/x"}, true},
        {"loop of two links", {"p/a -> b", "p/b -> a"}, false, {"p/a"}, true},
        {"link to itself", {"p/a -> a"}, false, {"p/a"}, true},
        {"absolute link, then a file through it",
         {"p/L -> " + outside},
         false,
         {"p/L/owned.txt"},
         true},
        {"file through a link of the same package",
         {"p/L -> sub", "p/L/owned.txt"},
         false,
         {"p/y"},
         true},
        {"file through a link planted by an earlier package",
         {"p/L -> sub"},
         true,
         {"p/L/owned.txt"},
         false},
        {"link through a link planted by an earlier package",
         {"p/L -> sub"},
         true,
         {"p/M -> L/x"},
         false},
        {"folder of links in the package after a file",
         {"p/f", "p/L -> f"},
         true,
         {"p/L -> q/f", "p/q -> ."},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(installs(package("first.pkg", c.first)), c.firstInstalls);
        if (!c.firstInstalls) {
            EXPECT_FALSE(quillmar::testing::pathExists(target() + "/p")) << "nothing written";
        }
        const auto before = quillmar::testing::pathExists(target() + "/p/sub");
        EXPECT_EQ(installs(package("second.pkg", c.second)), c.secondInstalls);
        EXPECT_EQ(quillmar::testing::pathExists(target() + "/p/sub"), before);
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        std::filesystem::remove_all(target() + "/p");
    }
}

// What passes: links to what is inside, each straight to its target; a later file is
// written in place of a link, never through it.
TEST_F(LinkPackages, LinksInsideInstallAndAFileReplacesALink) {
    EXPECT_FALSE(installs(package(
        "framework.pkg", {"p/A/Headers/h", "p/Current -> A", "p/Headers -> Current/Headers"})))
        << "a link through another link";
    ASSERT_TRUE(installs(
        package("first.pkg", {"p/A/Headers/h", "p/Current -> A", "p/Headers -> A/Headers"})));
    EXPECT_EQ(readFile(target() + "/p/Headers/h"), "owned");
    ASSERT_TRUE(installs(package("second.pkg", {"p/Headers", "p/Current -> A"})));
    EXPECT_EQ(readFile(target() + "/p/A/Headers/h"), "owned") << "not written through";
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(target() + "/p/Headers")));
}

// Packages written block by block: what tar programs do not make. Each holds "first.txt" before
// the member at fault, so a refusal that comes late shows as a file left behind.
class RawPackages : public InstallerStandInTest {
protected:
    std::string in(const std::string& name) const { return relativeTarget() + "/" + name; }
    // "..\0x/" as often as it takes to climb from the target past "/".
    std::string climb() const {
        std::string text;
        const std::string folder = target();
        for (size_t i = std::count(folder.begin(), folder.end(), '/') + 2; i > 0; --i) {
            text += std::string("..\0x/", 5);
        }
        return text;
    }
    int installBytes(const std::string& bytes) {
        const std::string pkg = m_work.write("raw.pkg", bytes);
        ProcessResult result = install(pkg);
        EXPECT_EQ(result.exitCode == 0,
                  result.out.find("installer: The install was successful.") != std::string::npos)
            << result.out;
        return result.exitCode;
    }
};

TEST_F(RawPackages, NulBytesAndHeadersNotUnderstoodAreRefusedWhole) {
    const std::string outside = m_work.file("outside");
    std::filesystem::create_directories(outside);
    using quillmar::testing::RawTar;
    struct Case {
        const char* label;
        std::function<void(RawTar&)> add;  // after "first.txt"
    };
    const Case cases[] = {
        {"NUL in a pax path",
         [&](RawTar& t) {
             t.pax({{"path", climb() + outside.substr(1) + "/owned.txt"}});
             t.file(in("cover"), "owned");
         }},
        {"NUL in a pax path, harmless before it",
         [&](RawTar& t) {
             t.pax({{"path", in("ok") + std::string("\0../x", 5)}});
             t.file(in("cover"), "owned");
         }},
        {"NUL in a pax link",
         [&](RawTar& t) {
             t.pax({{"linkpath", std::string("..\0x", 4)}});
             t.symlink(in("up"), "cover");
         }},
        {"NUL in a GNU long name",
         [&](RawTar& t) {
             t.gnuLong('L', in("ok") + std::string("\0../../x", 8));
             t.file(in("cover"), "owned");
         }},
        {"NUL in a GNU long link",
         [&](RawTar& t) {
             t.gnuLong('K', std::string("ok\0../..", 8));
             t.symlink(in("up"), "cover");
         }},
        {"bytes after the end of a header's name",
         [&](RawTar& t) { t.file("x" + std::string("\0", 1) + in("hidden"), "owned"); }},
        {"a sparse file's own name",
         [&](RawTar& t) {
             t.pax({{"GNU.sparse.name", in("sparse")}});
             t.file(in("cover"), "owned");
         }},
        {"names read as binary",
         [&](RawTar& t) {
             t.pax({{"hdrcharset", "BINARY"}, {"path", in("bin\xff")}});
             t.file(in("cover"), "owned");
         }},
        {"a pax path that is not UTF-8",
         [&](RawTar& t) {
             t.pax({{"path", in("bad\xff")}});
             t.file(in("cover"), "owned");
         }},
        {"an unknown pax key",
         [&](RawTar& t) {
             t.pax({{"QUILLMAR.path", "x"}});
             t.file(in("cover"), "owned");
         }},
        {"a pax record that does not parse",
         [&](RawTar& t) {
             t.member('x', "././@PaxHeader", "12 path=x\n");
             t.file(in("cover"), "owned");
         }},
        {"a device", [&](RawTar& t) { t.member('3', in("dev"), "", "", 0600); }},
        {"a member cut short",
         [&](RawTar& t) {
             t.raw(RawTar().file(in("cut"), std::string(2000, 'c')).withoutEnd().substr(0, 1024));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawTar package;
        package.file(in("first.txt"), "first");
        c.add(package);
        const bool cut = std::string(c.label) == "a member cut short";
        EXPECT_EQ(installBytes(cut ? package.withoutEnd() : package.bytes()), 1);
        EXPECT_TRUE(std::filesystem::is_empty(target())) << "nothing written";
        EXPECT_TRUE(std::filesystem::is_empty(outside));
    }
    // What the library acts on and what the installer never applies pass: a pax path in
    // UTF-8, times, owners, extended attributes.
    RawTar fine;
    fine.pax({{"path", in("\xEC\x84\xA4 \xEC\xB9\x98.txt")},
              {"mtime", "1700000000.5"},
              {"uname", "root"},
              {"SCHILY.xattr.user.note", "note"}});
    fine.file("ignored", "korean");
    fine.gnuLong('L', in(std::string(150, 'l')));
    fine.file("ignored", "long");
    EXPECT_EQ(installBytes(fine.bytes()), 0);
    EXPECT_EQ(readFile(target() + "/\xEC\x84\xA4 \xEC\xB9\x98.txt"), "korean");
    EXPECT_EQ(readFile(target() + "/" + std::string(150, 'l')), "long");
}

// Members checked against each other before anything is written: a package that used to fail
// halfway (a file and then a folder of the same name) or that removed its own file (a hard link
// to itself) now writes nothing at all.
TEST_F(RawPackages, MembersAreCheckedAgainstEachOtherBeforeAnyIsWritten) {
    using quillmar::testing::RawTar;
    struct Case {
        const char* label;
        std::function<void(RawTar&)> add;  // after "first.txt"
        bool installs;
    };
    const std::string longName(NAME_MAX + 1, 'n');
    const Case cases[] = {
        {"a file twice", [&](RawTar& t) { t.file(in("x"), "1").file(in("x"), "2"); }, false},
        {"a file, then a folder of its name",
         [&](RawTar& t) { t.file(in("x"), "x").folder(in("x/")).file(in("x/y"), "y"); }, false},
        {"a folder, then a file of its name",
         [&](RawTar& t) { t.folder(in("x/")).file(in("x"), "x"); }, false},
        {"a file beneath a file", [&](RawTar& t) { t.file(in("x"), "x").file(in("x/y"), "y"); },
         false},
        {"a file where a folder is implied",
         [&](RawTar& t) { t.file(in("x/y"), "y").file(in("x"), "x"); }, false},
        {"a hard link to itself",
         [&](RawTar& t) { t.file(in("x"), "x").hardlink(in("x"), in("x")); }, false},
        {"a hard link to a later file",
         [&](RawTar& t) { t.hardlink(in("h"), in("x")).file(in("x"), "x"); }, false},
        {"a hard link to a link",
         [&](RawTar& t) { t.symlink(in("l"), "first.txt").hardlink(in("h"), in("l")); }, false},
        {"a link, then a file of its name",
         [&](RawTar& t) { t.symlink(in("l"), "first.txt").file(in("l"), "l"); }, false},
        {"a file named as the target itself", [&](RawTar& t) { t.file(".", "x"); }, false},
        {"a name longer than the file system takes",
         [&](RawTar& t) {
             t.pax({{"path", in(longName)}});
             t.file("ignored", "x");
         },
         false},
        {"a link text longer than a link holds",
         [&](RawTar& t) {
             t.pax({{"linkpath", std::string(PATH_MAX, 'l')}});
             t.symlink(in("l"), "ignored");
         },
         false},
        {"a folder given twice, then its file",
         [&](RawTar& t) { t.folder(in("d/")).folder(in("d")).file(in("d/f"), "f"); }, true},
        {"a hard link to an earlier file",
         [&](RawTar& t) { t.file(in("x"), "x").hardlink(in("h"), in("x")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawTar package;
        package.file(in("first.txt"), "first");
        c.add(package);
        EXPECT_EQ(installBytes(package.bytes()), c.installs ? 0 : 1);
        EXPECT_EQ(std::filesystem::is_empty(target()), !c.installs);
        for (const auto& entry : std::filesystem::directory_iterator(target())) {
            std::filesystem::remove_all(entry.path());
        }
    }
}

// A package that passes its checks can still fail while being written, here on a full disk: it
// is taken back whole. What it made is removed, and what it replaced is put back as it was.
TEST_F(RawPackages, PackageFailingWhileBeingWrittenIsTakenBackWhole) {
    const std::string small = target() + "/small";
    std::filesystem::create_directories(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    m_installed.write("kept.txt", "kept");
    m_installed.write("small/old.txt", "old");
    using quillmar::testing::RawTar;
    RawTar package;
    package.file(in("first.txt"), "first");
    package.file(in("kept.txt"), "replaced");
    package.file(in("small/old.txt"), "new");
    package.folder(in("small/made/"));
    package.file(in("small/made/big"), std::string(256 * 1024, 'b'));
    EXPECT_EQ(installBytes(package.bytes()), 1);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(target())) {
        left.insert(entry.path().string().substr(target().size() + 1));
    }
    EXPECT_EQ(left, (std::set<std::string>{"kept.txt", "small", "small/old.txt"}));
    EXPECT_EQ(readFile(target() + "/kept.txt"), "kept");
    EXPECT_EQ(readFile(small + "/old.txt"), "old");
    umount(small.c_str());
}

}  // namespace
