// What quillmar-browser measures for benchmarks: its own download of an address through the
// page's network stack (--download-to), and the memory figures a page asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "testbed/site/SiteServer.h"

namespace {

using quillmar::testing::readFile;
using quillmar::testing::TempDir;

// Each run gets a 60-second timeout, an empty DISPLAY and an empty plug-ins folder, so no plug-in
// is loaded. The folder is created on every call; create_directories does nothing when it already
// exists.
quillmar::testing::ProcessResult browser(const TempDir& dir, std::vector<std::string> arguments) {
    std::filesystem::create_directories(dir.file("no-plugins"));
    arguments.insert(arguments.begin(), QUILLMAR_BROWSER_PROGRAM);
    arguments.insert(arguments.end(), {"--timeout", "60", "--plugins-dir", dir.file("no-plugins")});
    return quillmar::testing::runProcess(arguments, {{"DISPLAY", ""}});
}

// The whole body, byte for byte, over real HTTP; a missing address fails and leaves no file.
TEST(BrowserDownload, SavesTheResponseOrFailsWithoutAFile) {
    TempDir dir;
    // 3 << 20 is 3145728 bytes, the count the download line must report.
    std::string body(3 << 20, '\0');
    // Byte i is (i * 7 + i / 4093) truncated to a char: the first term repeats every 256 bytes and
    // the second shifts it every 4093, so a dropped or repeated range does not compare equal.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 4093);
    std::filesystem::create_directories(dir.file("site"));
    dir.write("site/body.bin", body);
    quillmar::site::SiteOptions options;
    options.root = dir.file("site");
    quillmar::site::SiteServer site(options);
    // The test stops unless start gives a positive value.
    ASSERT_GT(site.start(), 0);

    const std::string saved = dir.file("saved.bin");
    auto result = browser(dir, {site.url("/body.bin"), "--download-to", saved});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Compared with == inside EXPECT_TRUE, so a failure does not print two 3 MB strings.
    EXPECT_TRUE(readFile(saved) == body);
    EXPECT_TRUE(std::regex_search(result.out, std::regex("download: first byte\n"
                                                         "download: 3145728 bytes in [0-9.]+ s\n")))
        << result.out;

    const std::string missing = dir.file("missing.bin");
    // /none.bin is not in the site folder.
    result = browser(dir, {site.url("/none.bin"), "--download-to", missing});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("download: failed: "), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(BrowserMemoryReport, APageAsksAndTheFiguresFollowItsMessage) {
    TempDir dir;
    // Only the message starting with quillmar-browser:memory gets figures appended; "plain" must
    // follow on the next line unchanged.
    const std::string page = dir.write("page.html",
                                       "<script>console.log('quillmar-browser:memory 7');"
                                       "console.log('plain');"
                                       "setTimeout(function () { window.close(); }, 0);</script>");
    const auto result = browser(dir, {"file://" + page});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // heap, rss and fds must be nonzero; sockets may be zero.
    EXPECT_TRUE(std::regex_search(
        result.out, std::regex("quillmar-browser:memory 7 heap=[1-9][0-9]* rss=[1-9][0-9]* "
                               "fds=[1-9][0-9]* sockets=[0-9]+\nplain\n")))
        << result.out;
}

}  // namespace
