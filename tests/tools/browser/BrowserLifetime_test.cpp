// What quillmar-browser gives a page and leaves behind: no native object of its own on the
// page (a page could free it, rename it or make it work in a loop), and no X server once the
// browser is gone, however it ended.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

std::string field(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            std::istringstream value(line.substr(name.size() + 1));
            std::string word;
            value >> word;
            return word;
        }
    }
    return "";
}

// The Xvfb that `parent` started, or -1.
pid_t xvfbOf(pid_t parent) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (field(pid, "PPid") == std::to_string(parent) && field(pid, "Name") == "Xvfb") {
            return pid;
        }
    }
    return -1;
}

// Gone, or only waiting to be reaped by whoever inherited it.
bool ended(pid_t pid) {
    const std::string state = field(pid, "State");
    return state.empty() || state == "Z";
}

TEST(BrowserLifetime, PagesSeeNoNativeObjectOfTheBrowser) {
    quillmar::testing::TempDir dir;
    // Every property of the window, enumerable or not, that answers like a QObject.
    const std::string page = dir.write("page.html", R"HTML(<!DOCTYPE html><html><body><script>
var found = [], names = Object.getOwnPropertyNames(window);
for (var k in window) names.push(k);
for (var i = 0; i < names.length; i++) {
  try {
    var value = window[names[i]];
    if (value && (typeof value.deleteLater == "function" || typeof value.sync == "function"))
      found.push(names[i]);
  } catch (e) {}
}
console.log("NATIVE [" + found.join(",") + "]");
navigator.plugins.refresh(false);
console.log("REFRESHED");
window.close();
</script></body></html>
)HTML");
    const auto result = quillmar::testing::runProcess(
        {QUILLMAR_BROWSER_PROGRAM, "file://" + page, "--timeout", "60"}, {{"DISPLAY", ""}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("NATIVE []"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("REFRESHED"), std::string::npos) << result.out;
}

TEST(BrowserLifetime, ItsXServerEndsWhenTheBrowserIsKilled) {
    quillmar::testing::TempDir dir;
    const std::string page = dir.write(
        "page.html", "<!DOCTYPE html><html><body><script>console.log('READY');</script></body>\n");
    quillmar::testing::ChildProcess browser;
    ASSERT_TRUE(browser.start({QUILLMAR_BROWSER_PROGRAM, "file://" + page, "--timeout", "60"},
                              {{"DISPLAY", ""}}));
    // Once the page runs, the server is up and serving the browser.
    std::string line;
    while (line != "READY") ASSERT_TRUE(browser.readLine(line, 30s)) << "the page never ran";
    const pid_t server = xvfbOf(browser.pid());
    ASSERT_GT(server, 0) << "no Xvfb started by the browser";
    // Killed right after its first page, the browser can take a server that is still settling
    // down with it by chance; a second later the server would live on by itself.
    std::this_thread::sleep_for(1s);
    // A crash leaves no destructor to run: only the kernel can take the server down with it.
    browser.signal(SIGKILL);
    browser.wait(10s);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ended(server);
        if (!gone) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(gone) << "Xvfb " << server << " outlived its browser";
    if (!gone) kill(server, SIGKILL);
}

}  // namespace
