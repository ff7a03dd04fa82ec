/*
 * Tests readInstallerOutput, which reads a stream to its end, copies every byte to standard output
 * and returns the text. It also tests installerOutputReportsSuccess, which looks for the success
 * line in that text.
 */
#include "platform/mac/InstallerOutput.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The text is taken by value so fmemopen gets a writable buffer that lives until the read is done.
std::string readBack(std::string text) {
    std::unique_ptr<FILE, int (*)(FILE*)> stream(fmemopen(&text[0], text.size(), "r"), fclose);
    testing::internal::CaptureStdout();
    std::string read = readInstallerOutput(stream.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text) << "copied to standard output";
    return read;
}

// The word is found wherever the read pieces happen to split it.
TEST(InstallerOutput, SuccessIsFoundInTheWholeTextAcrossPieces) {
    // The prefix lengths put the message across the 1024 and 2048 byte marks. For example, 1020
    // x's leave only "inst" before the 1024th byte.
    for (size_t before : {0u, 1000u, 1017u, 1020u, 1023u, 2047u}) {
        std::string text = std::string(before, 'x') + "installer: The install was successful.\n";
        std::string read = readBack(text);
        EXPECT_EQ(read, text) << before;
        EXPECT_TRUE(installerOutputReportsSuccess(read)) << before;
    }
    EXPECT_FALSE(installerOutputReportsSuccess("installer: The install failed.\n"));
    // A failure line or the bare word does not count as success.
    EXPECT_FALSE(installerOutputReportsSuccess("success"));
    // An embedded NUL must neither end the read nor be dropped.
    EXPECT_EQ(readBack(std::string("a\0b", 3)), std::string("a\0b", 3)) << "bytes kept as read";
}

}  // namespace
