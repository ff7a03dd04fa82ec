// quillmar-browser's command line: help and version exit 0, a bad command line gives one line
// on standard error and exit 2, and --export-plugins writes the folder without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

// DISPLAY is set empty for every run.
quillmar::testing::ProcessResult browser(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUILLMAR_BROWSER_PROGRAM);
    return quillmar::testing::runProcess(arguments, {{"DISPLAY", ""}});
}

TEST(BrowserCommand, HelpVersionAndBadCommandLines) {
    EXPECT_EQ(browser({"--help"}).exitCode, 0);
    const auto version = browser({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("quillmar-browser ", 0), 0u) << version.out;
    // In order: no address, a negative timeout, a timeout too large, a timeout that is no number,
    // an unknown --confirm word, an unknown option and a bridge file that does not exist.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"http://x/", "--timeout", "-1"},
        {"http://x/", "--timeout", "999999"},
        {"http://x/", "--timeout", "soon"},
        {"http://x/", "--confirm", "maybe"},
        {"http://x/", "--no-such-option"},
        {"http://x/", "--bridge", "/nonexistent/bridge.so"},
    };
    for (const auto& arguments : bad) {
        const auto result = browser(arguments);
        // The failure names the last argument; the empty command line has none.
        EXPECT_EQ(result.exitCode, 2) << (arguments.empty() ? "" : arguments.back());
        // One newline in standard error means exactly one line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.rfind("quillmar-browser: ", 0), 0u) << result.err;
    }
}

TEST(BrowserCommand, ExportPluginsWritesTheFolder) {
    quillmar::testing::TempDir dir;
    const std::string folder = dir.file("plugins");
    const auto result = browser({"--export-plugins", folder});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/Quillmar.so.bundle"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/Quillmar.so"));
    // Exporting again while naming a plug-ins folder that does not exist must exit 1.
    EXPECT_EQ(browser({"--export-plugins", folder, "--plugins-dir", dir.file("none")}).exitCode, 1);
}

}  // namespace
