// quillmar-browser --export-plugins writes the folder without a display. Its --help, --version
// and bad command lines are checked with every other tool's (tests/tools/cli).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

quillmar::testing::ProcessResult browser(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUILLMAR_BROWSER_PROGRAM);
    return quillmar::testing::runProcess(arguments, {{"DISPLAY", ""}});
}

TEST(BrowserCommand, ExportPluginsWritesTheFolder) {
    quillmar::testing::TempDir dir;
    const std::string folder = dir.file("plugins");
    const auto result = browser({"--export-plugins", folder});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/Quillmar.so.bundle"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/Quillmar.so"));
    EXPECT_EQ(browser({"--export-plugins", folder, "--plugins-dir", dir.file("none")}).exitCode, 1);
}

}  // namespace
