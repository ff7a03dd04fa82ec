// Base64: line layout of the encoder, decoding with any line breaks, and bad input.
#include <gtest/gtest.h>

#include <string>

#include "manager/COpensslHelper.h"

namespace {

// Each byte is i*37+size cut to a char, so data of different sizes differs; for size 3 the bytes
// are 3, 40 and 77.
std::string bytesOf(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 37 + size);
    return data;
}

// The pointer is valid only while the string lives; a temporary passed in stays alive until the
// enclosing call returns.
const unsigned char* raw(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // Searching resumes after the inserted text, so turning "\n" into "\r\n" does not find its own
    // "\n" again.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(COpensslHelperBase64, EncoderBreaksLinesAfterSixtyFourCharactersWithNoneAtTheEnd) {
    COpensslHelper helper;
    EXPECT_EQ(helper.Base64Encode(raw("hello world"), 11), "aGVsbG8gd29ybGQ=");
    // 48 bytes encode to exactly 64 characters, one full line with no break.
    std::string of48 = helper.Base64Encode(raw(bytesOf(48)), 48);
    EXPECT_EQ(of48.size(), 64u);
    EXPECT_EQ(of48.find('\n'), std::string::npos);
    std::string of49 = helper.Base64Encode(raw(bytesOf(49)), 49);
    // 49 bytes need 17 groups, so 68 characters plus one break after the 64th.
    ASSERT_EQ(of49.size(), 69u);
    EXPECT_EQ(of49[64], '\n');
    EXPECT_EQ(of49.find('\n', 65), std::string::npos);
    // Two full lines: one break between them, none after.
    std::string of96 = helper.Base64Encode(raw(bytesOf(96)), 96);
    // 96 bytes give 128 characters on two lines, so one break makes 129.
    EXPECT_EQ(of96.size(), 129u);
    EXPECT_NE(of96.back(), '\n');
}

TEST(COpensslHelperBase64, NoBytesEncodeToNothing) {
    COpensslHelper helper;
    EXPECT_EQ(helper.Base64Encode(raw("x"), 0), "");
    // A negative length is treated like zero.
    EXPECT_EQ(helper.Base64Encode(raw("x"), -5), "");
    EXPECT_EQ(helper.Base64Encode(nullptr, 3), "");
}

TEST(COpensslHelperBase64, DecodesWithUnixWindowsOrNoLineBreaks) {
    COpensslHelper helper;
    for (size_t size : {1ul, 2ul, 3ul, 47ul, 48ul, 49ul, 100ul, 1023ul, 1024ul, 5000ul}) {
        SCOPED_TRACE(size);
        std::string data = bytesOf(size);
        std::string text = helper.Base64Encode(raw(data), static_cast<int>(size));
        EXPECT_EQ(helper.Base64Decode(text), data);
        // Windows breaks, plus a trailing one, must decode the same.
        EXPECT_EQ(helper.Base64Decode(replaceAll(text, "\n", "\r\n") + "\r\n"), data);
        EXPECT_EQ(helper.Base64Decode(replaceAll(text, "\n", "")), data);
    }
}

TEST(COpensslHelperBase64, BadInputDecodesToWhatPrecedesTheError) {
    COpensslHelper helper;
    EXPECT_EQ(helper.Base64Decode(""), "");
    EXPECT_EQ(helper.Base64Decode("\r\n\r\n"), "");
    EXPECT_EQ(helper.Base64Decode("@@@@"), "");
    std::string partial = helper.Base64Decode("aGVsbG8gd29ybGQ=!!!!");
    // Only a prefix of "hello world" is required, so an empty result also passes.
    EXPECT_EQ(std::string("hello world").compare(0, partial.size(), partial), 0);
}

}  // namespace
