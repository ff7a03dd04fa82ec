// The hdiutil stand-in, run as a program on real squashfs images.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/services/macpaths.h"
#include "tests/support/TempDir.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Archives.h"
#include "tests/support/TextLines.h"
#include "tests/support/RunAs.h"

using quillmar::testing::ProcessResult;
using quillmar::testing::readFile;
using quillmar::testing::runProcess;
using quillmar::testing::TempDir;

namespace {

// mountinfo writes a space in a path as "\040".
bool isMountPoint(const std::string& dir) {
    // For example, "/x/mount point" becomes "/x/mount\040point".
    std::string escaped;
    for (char c : dir) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The spaces on both sides match a whole field, so "/a/b" does not match a line for
        // "/a/bc".
        if (line.find(" " + escaped + " ") != std::string::npos) return true;
    }
    return false;
}

// Each test gets a fresh tree and an image built from src, with a file under "sub dir" so that
// paths with spaces are exercised.
class HdiutilTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree.write("src/a.txt", "alpha\n");
        m_tree.write("src/sub dir/b.txt", "beta\n");
        ASSERT_TRUE(quillmar::testing::makeImage(m_tree.file("src"), image()));
    }
    std::string image() const { return m_tree.file("image.dmg"); }
    // The space in this name reaches both the command line and the mountinfo escaping.
    std::string mountPoint() const { return m_tree.file("mount point"); }
    ProcessResult attach(const std::string& img, const std::string& dir) const {
        return runProcess({QM_PATH_HDIUTIL, "attach", img, "-readonly", "-verbose", "-verify",
                           "-nobrowse", "-mountpoint", dir});
    }
    ProcessResult detach(const std::string& dir) const {
        return runProcess({QM_PATH_HDIUTIL, "detach", dir});
    }
    TempDir m_tree;
};

// As root the image is loop-mounted read-only (squashfuse when no loop device is free);
// detaching unmounts and leaves the empty folder.
TEST_F(HdiutilTest, AttachVerifiesAndMountsAndDetachUndoesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root here; the user's path is below";
    ProcessResult attached = attach(image(), mountPoint());
    ASSERT_EQ(attached.exitCode, 0) << attached.err;
    EXPECT_NE(attached.out.find("verified   CRC32 $"), std::string::npos) << attached.out;
    // The last output line names the device, then the file system type and the mount point,
    // separated by tabs; either a loop mount or squashfuse is accepted.
    std::string device = quillmar::testing::splitLines(attached.out).back();
    EXPECT_TRUE(device.find("\tsquashfs\t" + mountPoint()) != std::string::npos ||
                device.find("\tfuse.squashfuse\t" + mountPoint()) != std::string::npos)
        << attached.out;
    EXPECT_TRUE(isMountPoint(mountPoint()));
    EXPECT_EQ(readFile(mountPoint() + "/sub dir/b.txt"), "beta\n");
    // Write access is refused because the mount is read-only, which holds even for root.
    EXPECT_NE(access((mountPoint() + "/a.txt").c_str(), W_OK), 0) << "the image is read-only";

    ProcessResult detached = detach(mountPoint());
    EXPECT_EQ(detached.exitCode, 0) << detached.err;
    EXPECT_FALSE(isMountPoint(mountPoint()));
    EXPECT_FALSE(quillmar::testing::pathExists(mountPoint() + "/a.txt"));
    // rmdir succeeds only on an empty folder, so this proves detach removed the contents but kept
    // the folder.
    EXPECT_EQ(rmdir(mountPoint().c_str()), 0) << "the folder is left empty";
}

TEST_F(HdiutilTest, WhatIsNoGoodImageIsRefused) {
    std::string image = readFile(this->image());
    // The directory and lookup tables end the used part of the image (superblock offset 40).
    uint64_t used = 0;
    // Reads the eight bytes at offset 40 as a little-endian number, taking the highest byte first.
    // For example, bytes 00 10 00 00 00 00 00 00 give 0x1000, which is 4096.
    for (int i = 7; i >= 0; --i) used = used << 8 | static_cast<unsigned char>(image[40 + i]);
    ASSERT_LE(used, image.size());
    std::string corrupt = image;
    // Inverting the last eight used bytes keeps the header recognizable while damaging the tables,
    // so the expected message is "corrupt image" and not "image not recognized".
    for (uint64_t i = used - 8; i < used; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    } cases[] = {
        {"text", "not an image\n", "hdiutil: attach failed - image not recognized\n"},
        {"truncated", image.substr(0, used - 1), "hdiutil: attach failed - image not recognized\n"},
        {"corrupt", corrupt, "hdiutil: attach failed - corrupt image\n"},
        {"empty", "", "hdiutil: attach failed - image not recognized\n"},
    };
    for (const Case& c : cases) {
        std::string file = m_tree.write(std::string(c.name) + ".dmg", c.content);
        ProcessResult result = attach(file, mountPoint());
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_EQ(result.err, c.message) << c.name;
        EXPECT_FALSE(quillmar::testing::pathExists(mountPoint() + "/a.txt")) << c.name;
        // If an attach wrongly succeeds, it is undone so the later cases start from an empty mount
        // point.
        if (result.exitCode == 0) detach(mountPoint());
    }
    // A missing image, a missing mount point, an unknown verb and no arguments at all each exit
    // with 1.
    EXPECT_EQ(attach(m_tree.file("missing.dmg"), mountPoint()).exitCode, 1);
    EXPECT_EQ(runProcess({QM_PATH_HDIUTIL, "attach", this->image()}).exitCode, 1)
        << "no mount point";
    EXPECT_EQ(runProcess({QM_PATH_HDIUTIL, "frobnicate"}).exitCode, 1);
    EXPECT_EQ(runProcess({QM_PATH_HDIUTIL}).exitCode, 1);
}

// Detaching never empties a folder that no attach filled.
TEST_F(HdiutilTest, DetachRefusesWhatIsNotAnAttachedImage) {
    std::string keep = m_tree.write("plain/keep.txt", "kept\n");
    std::string plain = m_tree.file("plain");
    // A marker that names another folder must not count.
    m_tree.write(".plain.hdiutil-extracted", "1:1\n");
    ProcessResult result = detach(plain);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("hdiutil: detach failed - ", 0), 0u) << result.err;
    EXPECT_EQ(readFile(keep), "kept\n");
    EXPECT_EQ(detach(m_tree.file("missing")).exitCode, 1);
    // The root folder is a mount but not a disk image, so detach must refuse it.
    EXPECT_EQ(detach("/").exitCode, 1) << "a mount that is no disk image";
}

// An ordinary user without FUSE access gets the image's files extracted at the mount point, and
// detaching removes them again.
TEST_F(HdiutilTest, UserWithoutMountRightsGetsAnExtraction) {
    // Root goes on and runs the body as an ordinary user; only a non-root user who can already
    // mount with FUSE is skipped.
    if (geteuid() != 0 && access("/dev/fuse", R_OK | W_OK) == 0) {
        GTEST_SKIP() << "this user can mount with FUSE";
    }
    // Handing the tree to nobody lets the ordinary user create the mount point and the extracted
    // files.
    m_tree.giveTo(quillmar::testing::kNobody, quillmar::testing::kNogroup);
    std::string mp = mountPoint();
    // Each step returns its own number, so a failure shows which step broke; 0 means every step
    // passed.
    int answer = quillmar::testing::asOrdinaryUser([&] {
        ProcessResult attached = attach(image(), mp);
        if (attached.exitCode != 0) return 1;
        if (readFile(mp + "/sub dir/b.txt") != "beta\n") return 2;
        if (attach(image(), mp).exitCode != 1) return 3;  // not over an attached image
        if (detach(mp).exitCode != 0) return 4;
        if (quillmar::testing::pathExists(mp + "/a.txt") ||
            quillmar::testing::pathExists(mp + "/sub dir"))
            return 5;
        if (detach(mp).exitCode != 1) return 6;  // nothing left to detach
        // The folder must be empty once the extraction is removed.
        return rmdir(mp.c_str()) == 0 ? 0 : 7;
    });
    EXPECT_EQ(answer, 0);
}

}  // namespace
