// Attaching an image for the product, against a process of the same user that moves the
// mount point's folder away after attaching and puts a folder of its own in its place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/diskimage/DiskImageTool.h"
#include "tests/support/Archives.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using quillmar::testing::readFile;
using quillmar::testing::TempDir;

// The mountinfo line of whatever is mounted at exactly this path (no spaces here), or "".
std::string mountLine(const std::string& dir) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" " + dir + " ") != std::string::npos) return line;
    }
    return "";
}

bool isMountPoint(const std::string& dir) {
    return !mountLine(dir).empty();
}

// The package is read from the image that was attached, not from the folder now at the
// mount point's path, and the image's loop mount is detached wherever it was moved to.
TEST(AttachedDiskImageTest, SwappedMountPointReachesAndDetachesTheRealImage) {
    if (geteuid() != 0) GTEST_SKIP() << "loop mounts need root; a user's mounts are their own";
    TempDir work;
    work.write("image/Module.pkg", "real");
    ASSERT_TRUE(quillmar::testing::makeImage(work.file("image"), work.file("Module.dmg")));
    fs::create_directories(work.file("tmp"));
    quillmar::testing::ScopedEnv tmpdir("TMPDIR", work.file("tmp"));

    std::string moved;
    {
        diskimage::AttachedDiskImage image(STDERR_FILENO);
        ASSERT_TRUE(image.attach(work.file("Module.dmg")));
        if (mountLine(image.mountPoint()).find(" - squashfs ") == std::string::npos) {
            GTEST_SKIP() << "no loop device here: the image was mounted some other way";
        }
        const std::string name = fs::path(image.mountPoint()).filename();
        // The swap: the folder holding the mount point is renamed, and the same path now
        // leads to the other process's folder and package.
        fs::rename(work.file("tmp"), work.file("moved"));
        moved = work.file("moved/" + name);
        work.write("tmp/" + name + "/Module.pkg", "fake");

        const std::string path = image.memberPath("Module.pkg");
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(readFile(path), "real");
        EXPECT_TRUE(isMountPoint(moved));
    }
    EXPECT_FALSE(isMountPoint(moved)) << "the image's own mount is detached";
    EXPECT_EQ(readFile(work.file("tmp/" + fs::path(moved).filename().string() + "/Module.pkg")),
              "fake")
        << "the other process's folder is left alone";
}

// Links in the image, and names leading out of it, give no path at all.
TEST(AttachedDiskImageTest, MembersAreReachedWithoutLinks) {
    TempDir work;
    work.write("outside/Planted.pkg", "planted");
    work.write("image/Dir/Inner.pkg", "inner");
    fs::create_symlink(work.file("outside/Planted.pkg"), work.file("image/Module.pkg"));
    fs::create_symlink(work.file("outside"), work.file("image/Out"));
    fs::create_symlink("Dir", work.file("image/Same"));
    ASSERT_TRUE(quillmar::testing::makeImage(work.file("image"), work.file("Module.dmg")));
    quillmar::testing::ScopedEnv tmpdir("TMPDIR", work.path());
    diskimage::AttachedDiskImage image(STDERR_FILENO);
    ASSERT_TRUE(image.attach(work.file("Module.dmg")));
    EXPECT_EQ(readFile(image.memberPath("Dir/Inner.pkg")), "inner");
    for (const char* refused : {"Module.pkg", "Out/Planted.pkg", "Same/Inner.pkg", "../x",
                                "/etc/hostname", "", "Missing.pkg"}) {
        EXPECT_EQ(image.memberPath(refused), "") << refused;
    }
}

}  // namespace
