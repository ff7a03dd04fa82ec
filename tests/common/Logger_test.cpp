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

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Each test runs in an empty folder of its own, so "files created" can be checked by listing it.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillmar-logger-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
    }
    void TearDown() override {
        unsetenv("QUILLMAR_LOG");
        fs::current_path(m_oldCwd);
        fs::remove_all(m_dir);
    }
    bool folderIsEmpty() const { return fs::is_empty(m_dir); }

    fs::path m_dir;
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
    EXPECT_EQ(readAll(log), "earlier\n\n\nstart quillmar installer\n");  // nothing buffered
    Logger::log("installer:%s\n", "\xEC\x84\xA4\xEC\xB9\x98");
    EXPECT_EQ(readAll(log), "earlier\n\n\nstart quillmar installer\ninstaller:설치\n");

    unsetenv("QUILLMAR_LOG");
    Logger::log("dropped\n");
    EXPECT_EQ(readAll(log), "earlier\n\n\nstart quillmar installer\ninstaller:설치\n");
}

TEST_F(LoggerTest, OtherSpellingsAreFileNames) {
    for (const char* name : {"STDOUT", " stderr", "stdout\n"}) {
        setenv("QUILLMAR_LOG", name, 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Logger::log("x");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(readAll(m_dir / name), "x") << name;
    }
}

TEST_F(LoggerTest, UnopenablePathsAreSilent) {
    const std::string missingFolder = (m_dir / "no/such/folder/log").string();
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
    EXPECT_EQ(CLogger::D("FillCabDomain", "Pre = %s", "/x.pkg"), 0);
    EXPECT_EQ(CLogger::D("FindMatchObject", "Major=%d,Minor=%d", 10, 9), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(folderIsEmpty());
}

}  // namespace
