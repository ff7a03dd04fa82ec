// Where private temporary files and folders go, and what they look like.
#include "common/PrivateTemp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using privatetemp::Failure;
using quillmar::testing::ScopedEnv;
using quillmar::testing::TempDir;

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// An unset or empty TMPDIR means the caller's fallback folder; a set one is used as it is.
TEST(PrivateTemp, TmpdirOrTheFallbackWhenUnsetOrEmpty) {
    TempDir tmpdir;
    TempDir fallback;
    struct Case {
        std::optional<std::string> tmpdir;
        std::string expectedFolder;
    };
    const Case cases[] = {
        {tmpdir.path(), tmpdir.path()},
        {std::string(), fallback.path()},
        {std::nullopt, fallback.path()},
    };
    for (const Case& c : cases) {
        ScopedEnv env("TMPDIR", c.tmpdir.value_or(""));
        if (!c.tmpdir) unsetenv("TMPDIR");
        const std::string where = c.tmpdir ? "TMPDIR=\"" + *c.tmpdir + "\"" : "no TMPDIR";

        EXPECT_EQ(privatetemp::folder(fallback.path().c_str()), c.expectedFolder) << where;
        Failure failure = Failure::NotMade;
        const std::string folder =
            privatetemp::makeFolder("QM.", fallback.path().c_str(), &failure);
        EXPECT_EQ(failure, Failure::None) << where;
        EXPECT_EQ(folder.rfind(c.expectedFolder + "/QM.", 0), 0u) << where << ": " << folder;
        EXPECT_EQ(folder.size(), c.expectedFolder.size() + 10) << folder;
        EXPECT_EQ(modeOf(folder), 0700u) << folder;

        std::string path;
        const int fd = privatetemp::makeFile("capture.", fallback.path().c_str(), path, &failure);
        ASSERT_GE(fd, 0) << where;
        EXPECT_EQ(failure, Failure::None);
        EXPECT_EQ(path.rfind(c.expectedFolder + "/capture.", 0), 0u) << where << ": " << path;
        EXPECT_EQ(modeOf(path), 0600u) << path;
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        close(fd);
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
}

// A folder too long for the 1024-byte template is refused without making anything; a folder
// that does not exist is a plain failure.
TEST(PrivateTemp, OverlongAndMissingFoldersMakeNothing) {
    TempDir dir;
    struct Case {
        std::string tmpdir;
        Failure expected;
    };
    const Case cases[] = {
        {dir.path() + "/" + std::string(1100, 'd'), Failure::TooLong},
        // Exactly one byte too many: the template and its NUL need 1025 bytes.
        {dir.path() + "/" + std::string(1024 - dir.path().size() - 1 - 10, 'e'), Failure::TooLong},
        {dir.path() + "/missing", Failure::NotMade},
    };
    for (const Case& c : cases) {
        ScopedEnv env("TMPDIR", c.tmpdir);
        Failure failure = Failure::None;
        EXPECT_EQ(privatetemp::makeFolder("QM.", privatetemp::kVarTmp, &failure), "");
        EXPECT_EQ(failure, c.expected) << c.tmpdir.size();
        std::string path = "unchanged";
        EXPECT_EQ(privatetemp::makeFile("QM.", privatetemp::kTmp, path, &failure), -1);
        EXPECT_EQ(failure, c.expected);
    }
    // The longest folder that fits: its template and NUL take the whole buffer.
    ScopedEnv fits("TMPDIR",
                   dir.path() + "/" + std::string(1024 - dir.path().size() - 2 - 10, 'f'));
    EXPECT_EQ(privatetemp::nameTemplate("QM.", privatetemp::kVarTmp).size(), 1023u);
    EXPECT_EQ(privatetemp::makeFolder("QM.", privatetemp::kVarTmp), "") << "the folder is missing";
}

}  // namespace
