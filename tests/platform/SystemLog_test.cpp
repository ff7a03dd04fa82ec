/*
 * Captures standard error around macos::systemLog and checks that each call writes one line. Each
 * line holds a 24-character timestamp, then the program name with its process id in brackets, then
 * the printf-formatted message. A message that already ends in a newline gets no second one.
 * showSystemLog(false) suppresses output until it is turned back on.
 */
#include "platform/services/SystemLog.h"

#include <unistd.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// "2026-12-12 13:30:55.946 " with every digit a digit.
bool isTimeStamp(const std::string& text) {
    // A 'd' marks a position that must be a digit. Every other character, including the trailing
    // space, must match exactly.
    const std::string shape = "dddd-dd-dd dd:dd:dd.ddd ";
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The cast to unsigned char keeps std::isdigit defined for bytes above 0x7F.
        const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                                        : text[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

TEST(SystemLogTest, OneLineWithTimeProcessAndMessage) {
    testing::internal::CaptureStderr();
    macos::systemLog("hardwareaddress[%s] type[%s] conf[%s]", "00:1e:c2:a4:5b:11", "Ethernet",
                     "(null)");
    macos::systemLog("ends with its own line end\n");
    macos::systemLog("%s", "");
    const std::string logged = testing::internal::GetCapturedStderr();

    // getpid supplies the id that every logged line must carry in brackets after the program name.
    const std::string process = "SystemLog_test[" + std::to_string(getpid()) + "] ";
    const std::vector<std::string> messages = {
        "hardwareaddress[00:1e:c2:a4:5b:11] type[Ethernet] conf[(null)]",
        "ends with its own line end",
        "",
    };
    ASSERT_FALSE(logged.empty());
    // Output must end in a newline, so the last message closes its line and getline sees exactly
    // the three expected lines.
    EXPECT_EQ(logged.back(), '\n');
    std::istringstream lines(logged);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(count, messages.size()) << logged;
        // 24 is the length of the timestamp shape, including its trailing space.
        const std::size_t stampLength = 24;
        EXPECT_TRUE(isTimeStamp(line.substr(0, stampLength))) << line;
        EXPECT_EQ(line.substr(stampLength), process + messages[count]);
        ++count;
    }
    EXPECT_EQ(count, messages.size());
}

// A program that turns the lines off gets nothing on standard error until it turns them on.
TEST(SystemLogTest, TurnedOffWritesNothing) {
    testing::internal::CaptureStderr();
    macos::showSystemLog(false);
    macos::systemLog("hidden %d", 1);
    macos::showSystemLog(true);
    macos::systemLog("shown");
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.find("hidden"), std::string::npos) << logged;
    EXPECT_NE(logged.find("shown\n"), std::string::npos) << logged;
}

}  // namespace
