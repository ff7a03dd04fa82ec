#include "platform/compat/SystemLog.h"

#include <unistd.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(SystemLogTest, OneLineWithTimeProcessAndMessage) {
    testing::internal::CaptureStderr();
    compat::systemLog("hardwareaddress[%s] type[%s] conf[%s]", "00:1e:c2:a4:5b:11", "Ethernet",
                      "(null)");
    compat::systemLog("ends with its own line end\n");
    compat::systemLog("%s", "");
    const std::string logged = testing::internal::GetCapturedStderr();

    const std::string prefix = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} SystemLog_test\[)" +
                               std::to_string(getpid()) + R"(\] )";
    const std::regex expected(
        prefix + R"(hardwareaddress\[00:1e:c2:a4:5b:11\] type\[Ethernet\] conf\[\(null\)\]\n)" +
        prefix + "ends with its own line end\n" + prefix + "\n");
    EXPECT_TRUE(std::regex_match(logged, expected)) << logged;
}

}  // namespace
