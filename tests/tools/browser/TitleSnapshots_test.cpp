// quillmar-browser --screenshots: one picture per change of the page's title, none before the
// page has loaded (titles set while it loads make one picture once it stands), and one for all
// the changes a single script makes. --screenshot: a picture that cannot be written at the end
// makes the run fail, even when the page closed itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using quillmar::testing::readFile;
using quillmar::testing::TempDir;

const char kPage[] = R"html(<!DOCTYPE html>
<html><head><title>loading</title></head>
<body onload="document.title = 'loaded'; setTimeout(step, 0)">
<script>
document.title = "parsing";
function step() {
    document.body.style.background = "red";
    document.title = "step one";
    document.title = "step two";
    setTimeout(function () { window.close(); }, 0);
}
</script>
</body></html>
)html";

TEST(BrowserTitleSnapshots, OnePictureOnceLoadedAndOnePerScriptThatRetitles) {
    TempDir dir;
    const std::string page = dir.write("page.html", kPage);
    std::filesystem::create_directory(dir.file("no-plugins"));
    const std::string prefix = dir.file("shot");
    const auto result = quillmar::testing::runProcess(
        {QUILLMAR_BROWSER_PROGRAM, "file://" + page, "--timeout", "60", "--screenshots", prefix,
         "--plugins-dir", dir.file("no-plugins")},
        {{"DISPLAY", ""}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"-1.png", "-2.png"}) {
        const std::string picture = readFile(prefix + name);
        ASSERT_GT(picture.size(), 8u) << name;
        EXPECT_EQ(picture.substr(1, 3), "PNG") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(prefix + "-3.png"));
}

TEST(BrowserScreenshot, APictureThatCannotBeWrittenFailsTheRun) {
    TempDir dir;
    const std::string page =
        dir.write("page.html", "<!DOCTYPE html><body><script>window.close();</script></body>\n");
    std::filesystem::create_directory(dir.file("no-plugins"));
    // A folder where the picture should go: its own folder is writable, the file cannot be.
    std::filesystem::create_directory(dir.file("shot.png"));
    const auto result = quillmar::testing::runProcess(
        {QUILLMAR_BROWSER_PROGRAM, "file://" + page, "--timeout", "60", "--screenshot",
         dir.file("shot.png"), "--plugins-dir", dir.file("no-plugins")},
        {{"DISPLAY", ""}});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("cannot write " + dir.file("shot.png")), std::string::npos)
        << result.err;
}

}  // namespace
