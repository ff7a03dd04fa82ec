/*
 * Exercises the string, version, file and serial helpers of quillmarutil with table-driven cases,
 * each checked against a literal expected result. The tables pin behaviour at the edges: empty
 * input, empty delimiter sets, bytes 0x80 and above, embedded NULs, numbers too large for int, and
 * formats longer than the output allows. The last test runs getSerial on the real computer. It
 * checks the result against serialFromMACAddress of getMACAddress and against the trace that
 * getSerial prints on standard output.
 */
#include "platform/mac/quillmarutil.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(QuillmarUtilTest, TokenizeAppendsAndHonoursTrimAndSkipEmpty) {
    struct Case {
        std::string text, delimiters;
        bool trim, skipEmpty;
        Pieces expected;
    };
    // The first row shows that under skipEmpty a blank piece " " is kept and trimmed to "", while
    // the truly empty piece after the last comma is dropped. Every character in delimiters
    // separates pieces. An empty delimiter set returns the whole text as one piece. Empty text
    // gives one empty piece unless skipEmpty is set.
    const Case cases[] = {
        {"a, ,b,", ",", true, true, {"a", "", "b"}},
        {"a, ,b,", ",", true, false, {"a", "", "b", ""}},
        {"a, ,b,", ",", false, false, {"a", " ", "b", ""}},
        {"", ",", false, false, {""}},
        {"", ",", false, true, {}},
        {",,", ",", false, true, {}},
        {"1.2,3", ",.", false, false, {"1", "2", "3"}},
        {"abc", "", false, false, {"abc"}},
        {" \t x \r\n", ",", true, false, {"x"}},
        {"\xA0x\xA0|y", "|", true, false, {"\xA0x\xA0", "y"}},  // 0x80+ is not white space
    };
    for (const Case& c : cases) {
        // Starting from a non-empty vector proves that tokenize appends to what the caller holds
        // instead of clearing it.
        Pieces pieces{"kept"};
        quillmarutil::tokenize(pieces, c.text, c.delimiters, c.trim, c.skipEmpty);
        Pieces expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(pieces, expected)
            << "[" << c.text << "] trim=" << c.trim << " skip=" << c.skipEmpty;
    }
}

TEST(QuillmarUtilTest, CompareVersion) {
    struct Case {
        std::string a, b;
        int expected;
    };
    // Commas and dots both separate fields, and missing trailing fields count as zero ("2" equals
    // "2.0.0"). Text after a field's digits is ignored ("1.2b" equals "1.2"), and non-numeric or
    // empty fields read as zero. A field beyond int range is clamped, so it ties with 2147483647.
    // In the last row the 0xFF field reads as 0, and then 1 < 2 gives -1.
    const Case cases[] = {
        {"1,0,2,3", "1.0.2.3", 0},
        {"1.10", "1.9", 1},
        {"2", "2.0.0", 0},
        {"", "0", 0},
        {"-1", "0", -1},
        {"1.2b", "1.2", 0},
        {"1.0", "1.0.0.1", -1},
        {"10", "9", 1},
        {" 1 , 2", "1.2", 0},
        {"1..2", "1.0.2", 0},
        {"99999999999999999999", "2147483647", 0},  // clamped, not overflowed
        {"x.y", "0.0", 0},
        {"\xFF.1", "0.2", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quillmarutil::compareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the answer, so every row also checks that the
        // comparison is antisymmetric.
        EXPECT_EQ(quillmarutil::compareVersion(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(QuillmarUtilTest, TrimRemovesAsciiWhiteSpaceOnly) {
    struct Case {
        std::string text, trimmed, left, right;
    };
    // Only the six ASCII white-space characters are removed, and bytes 0xA0 and 0x85 stay. A NUL
    // is not white space, so the leading NUL in the last row stops ltrim from removing anything
    // while rtrim still drops the trailing space.
    const Case cases[] = {
        {"  a b \t", "a b", "a b \t", "  a b"},
        {"", "", "", ""},
        {" \n\v\f\r\t", "", "", ""},
        {"\xA0x\x85", "\xA0x\x85", "\xA0x\x85", "\xA0x\x85"},
        {std::string("\0 ", 2), std::string("\0", 1), std::string("\0 ", 2), std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        std::string both = c.text, left = c.text, right = c.text;
        // trim works in place and returns its argument by reference, which the test checks by
        // comparing addresses.
        EXPECT_EQ(&quillmarutil::trim(both), &both);
        EXPECT_EQ(both, c.trimmed);
        EXPECT_EQ(quillmarutil::ltrim(left), c.left);
        EXPECT_EQ(quillmarutil::rtrim(right), c.right);
    }
}

TEST(QuillmarUtilTest, CaseInsensitiveHelpers) {
    // Only ASCII letters are lowered. The two bytes of 0x80 and above pass through unchanged.
    EXPECT_EQ(quillmarutil::toLower("Opera \xC3\x89"), "opera \xC3\x89");
    EXPECT_TRUE(quillmarutil::iequals("Opera", "oPERA"));
    EXPECT_FALSE(quillmarutil::iequals("Opera", "Opera "));
    EXPECT_TRUE(quillmarutil::iequals("", ""));
    // ifind returns the offset of the match, here 8, past the seven letters and the space. Like
    // std::string::find, an empty needle matches at 0.
    EXPECT_EQ(quillmarutil::ifind("Mozilla Safari/537", "SAFARI"), 8u);
    EXPECT_EQ(quillmarutil::ifind("Mozilla", "chrome"), std::string::npos);
    EXPECT_EQ(quillmarutil::ifind("abc", ""), 0u);
    EXPECT_EQ(quillmarutil::ifind("", "a"), std::string::npos);
}

TEST(QuillmarUtilTest, CurrentTimeString) {
    // An empty or null format yields an empty string rather than a time.
    EXPECT_EQ(quillmarutil::getCurrentTimeString(""), "");
    EXPECT_EQ(quillmarutil::getCurrentTimeString(nullptr), "");
    EXPECT_EQ(quillmarutil::getCurrentTimeString("%Y%m%d%H%M%S").size(), 14u);
    EXPECT_EQ(quillmarutil::getCurrentTimeString("literal"), "literal");
    // The result is capped below 100 characters. At 99 the literal comes back whole, and at 100
    // the call gives "" rather than cut text.
    EXPECT_EQ(quillmarutil::getCurrentTimeString(std::string(99, 'x').c_str()).size(), 99u);
    EXPECT_EQ(quillmarutil::getCurrentTimeString(std::string(100, 'x').c_str()), "");
}

TEST(QuillmarUtilTest, ReadFileReturnsEveryByte) {
    quillmar::testing::TempDir dir;
    const std::filesystem::path path = dir.file("bytes");
    std::string content;
    for (int i = 0; i < 3000; ++i) content += static_cast<char>(i % 256);  // NULs, 0xFF, >1024
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(quillmarutil::readFile(path.string()), content);
    // Opening with trunc and flushing leaves a zero-length file. An empty file, a removed file and
    // an empty path must all read as "".
    std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
    EXPECT_EQ(quillmarutil::readFile(path.string()), "");
    std::filesystem::remove(path);
    EXPECT_EQ(quillmarutil::readFile(path.string()), "");
    EXPECT_EQ(quillmarutil::readFile(""), "");
}

TEST(QuillmarUtilTest, SerialReadsDashOrColonSeparatedAddresses) {
    // The serials are fixed expected outputs. The rows show that dashes and colons mix freely, a
    // single hex digit is accepted, a 0x prefix is read, and reading stops at a space or
    // unreadable field, leaving the rest zero. A seventh field is ignored.
    const std::pair<std::string, std::string> cases[] = {
        {"00-1E-C2-A4-5B-11", "0030-9464-9117"},
        {"00:1e:c2:a4:5b:11", "0030-9464-9117"},  // as macOS writes it
        {"0:1e:c2:a4:5b:11", "0030-9464-9117"},
        {"00-1e:c2-a4:5b-11", "0030-9464-9117"},
        {"", "0000-0000-0000"},
        {"ff", "5500-0000-0000"},
        {"ff-zz-01", "5500-0000-0000"},  // reading stops at the first unreadable number
        {"01 02 03", "0100-0000-0000"},
        {"ffffffffffffffffffff-1", "9501-0000-0000"},  // saturates like %X, no overflow
        {"0x1e-0X1f", "3031-0000-0000"},
        {"\xFF\x80", "0000-0000-0000"},
        {"fe-fe-fe-fe-fe-fe-fe", "5454-5454-5454"},
    };
    for (const auto& [address, serial] : cases) {
        EXPECT_EQ(quillmarutil::serialFromMACAddress(address), serial) << address;
    }
}

TEST(QuillmarUtilTest, SerialOfThisComputerIsStableAndFourteenCharacters) {
    // Standard output is captured because getSerial prints the address it read and the formatted
    // buffer, and both lines are searched for below.
    testing::internal::CaptureStdout();
    const std::string first = quillmarutil::getSerial();
    const std::string second = quillmarutil::getSerial();
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first.size(), 14u);
    EXPECT_EQ(first, second);
    // getSerial must equal the pure conversion of the live address, which ties the hardware lookup
    // to the formatter tested above.
    EXPECT_EQ(first, quillmarutil::serialFromMACAddress(quillmarutil::getMACAddress()));
    EXPECT_NE(trace.find("MAC Address:" + quillmarutil::getMACAddress() + "\n"), std::string::npos);
    EXPECT_NE(trace.find("buffer:" + first + "\n"), std::string::npos);
}

}  // namespace
