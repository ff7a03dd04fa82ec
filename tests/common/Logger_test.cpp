/*
 * Checks Logger::log against the QUILLMAR_LOG variable, which it reads on every call. When unset,
 * nothing is written; exactly "stdout" or "stderr" chooses that stream, and any other value is a
 * file path to append to, with failures to open staying silent. CLogger::D is checked to print
 * nothing and return 0. The fixture moves into a fresh temporary folder, so a relative name such
 * as "STDOUT" creates a file there and an empty folder proves nothing was written.
 */
#include "common/CLogger.h"
#include "common/Logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using quillmar::testing::readFile;

// Each test runs in an empty folder of its own, so "files created" can be checked by listing it.
class LoggerTest : public ::testing::Test {
protected:
    // The working folder changes so that relative log names land inside m_dir; m_tmp is declared
    // before m_dir because m_dir is initialised from it.
    void SetUp() override {
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
    }
    void TearDown() override {
        // Unsetting here keeps a log target from leaking into the next test.
        unsetenv("QUILLMAR_LOG");
        fs::current_path(m_oldCwd);
    }
    bool folderIsEmpty() const { return fs::is_empty(m_dir); }

    quillmar::testing::TempDir m_tmp;
    const fs::path m_dir{m_tmp.path()};
    fs::path m_oldCwd;
};

TEST_F(LoggerTest, UnsetWritesNothingAnywhere) {
    unsetenv("QUILLMAR_LOG");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Logger::log("Download : %s\n", "http://h/x.pkg");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(LoggerTest, StandardStreamsGetTheTextAsFormattedAndStayOpen) {
    setenv("QUILLMAR_LOG", "stderr", 1);
    testing::internal::CaptureStderr();
    Logger::log("installer exit status:%d\n", 256);
    Logger::log("%s", "no newline");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "installer exit status:256\nno newline");
    // A valid descriptor afterwards shows that logging to a standard stream never closes it.
    EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1);

    setenv("QUILLMAR_LOG", "stdout", 1);
    testing::internal::CaptureStdout();
    Logger::log("fork fail\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "fork fail\n");
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(LoggerTest, FilePathAppendsEachMessageAndIsReadAnewEveryCall) {
    const fs::path log = m_dir / "quillmar.log";
    { std::ofstream(log) << "earlier\n"; }
    setenv("QUILLMAR_LOG", log.c_str(), 1);
    Logger::log("\n\nstart quillmar installer\n");
    // The file is read straight after the call, with no flush in between, so each message must
    // already be written through.
    EXPECT_EQ(readFile(log), "earlier\n\n\nstart quillmar installer\n");  // nothing buffered
    Logger::log("installer:%s\n", "\xEC\x84\xA4\xEC\xB9\x98");
    EXPECT_EQ(readFile(log), "earlier\n\n\nstart quillmar installer\ninstaller:설치\n");

    // Unsetting the variable stops file output at once, since the variable is read on every call.
    unsetenv("QUILLMAR_LOG");
    Logger::log("dropped\n");
    EXPECT_EQ(readFile(log), "earlier\n\n\nstart quillmar installer\ninstaller:설치\n");
}

TEST_F(LoggerTest, OtherSpellingsAreFileNames) {
    // Only the exact lowercase words select a stream; these spellings become files in the working
    // folder.
    for (const char* name : {"STDOUT", " stderr", "stdout\n"}) {
        setenv("QUILLMAR_LOG", name, 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Logger::log("x");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(readFile(m_dir / name), "x") << name;
    }
}

TEST_F(LoggerTest, UnopenablePathsAreSilent) {
    const std::string missingFolder = (m_dir / "no/such/folder/log").string();
    // An empty value, a path through missing folders, and a folder itself all fail to open.
    for (const std::string& value : {std::string(), missingFolder, m_dir.string()}) {
        setenv("QUILLMAR_LOG", value.c_str(), 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Logger::log("lost %d\n", 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(LoggerTest, DebugChannelIsSilentAndReturnsZero) {
    setenv("QUILLMAR_LOG", "stdout", 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Nothing is printed even while QUILLMAR_LOG names standard output.
    EXPECT_EQ(CLogger::D("FillCabDomain", "Pre = %s", "/x.pkg"), 0);
    EXPECT_EQ(CLogger::D("FindMatchObject", "Major=%d,Minor=%d", 10, 9), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(folderIsEmpty());
}

}  // namespace
