// parseFile: missing and empty files, byte-order marks and wide-character files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/TempDir.h"
#include "xmlparser/xmlParser.h"

namespace {

using quillmar::testing::TempDir;

// Writes each 16-bit unit low byte first, optionally behind the little-endian byte-order mark FF
// FE. For example, 'a' (0x0061) becomes 61 00.
std::string utf16le(const std::u16string& text, bool bom) {
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Always starts with the big-endian mark FE FF and writes the high byte first. A character above
// U+FFFF is already two surrogate units in the u16string, so it comes out as four bytes.
std::string utf16be(const std::u16string& text) {
    std::string bytes("\xFE\xFF", 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

// Four bytes per character, least significant first, with no byte-order mark, so the reader has to
// recognise the encoding from the bytes alone.
std::string utf32le(const std::u32string& text) {
    std::string bytes;
    for (char32_t c : text)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));
    return bytes;
}

struct FileCase {
    const char* name;
    std::string bytes;
    XMLError error;
    // Also compared when the case expects an error; "" stands for no text.
    std::string rootText;  // text of the element <a>, when it parses
};

class Files : public testing::TestWithParam<FileCase> {};

TEST_P(Files, ReadAsText) {
    const FileCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.write("document.xml", c.bytes);
    XMLResults results;
    XMLNode node = XMLNode::parseFile(file.c_str(), nullptr, &results);
    // The expected value comes first, and the error's text is printed on a mismatch.
    EXPECT_EQ(c.error, results.error) << XMLNode::getError(results.error);
    if (c.error == eXMLErrorNone) {
        EXPECT_STREQ("a", node.getName());
        // getText() returns null for an element without text, so "" is substituted for the
        // comparison.
        EXPECT_EQ(c.rootText, node.getText() ? node.getText() : "");
    } else {
        EXPECT_TRUE(node.isEmpty());
        // These failures concern the file as a whole, so no position is reported.
        EXPECT_EQ(0, results.nLine);
        EXPECT_EQ(0, results.nColumn);
    }
}

// Wide-character files must reach the parser as UTF-8, while an unpaired surrogate (0xD800) or a
// code above U+10FFFF (00 00 11 00 read little-endian is 0x110000) must fail conversion.
const FileCase kFileCases[] = {
    {"Plain", "<a>x</a>", eXMLErrorNone, "x"},
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF<a>\xea\xb0\x80</a>", eXMLErrorNone, "\xea\xb0\x80"},
    {"Empty", "", eXMLErrorEmpty, ""},
    {"Utf16LittleEndian", utf16le(u"<a>\uAC00</a>", true), eXMLErrorNone, "\xea\xb0\x80"},
    {"Utf16BigEndian", utf16be(u"<a>\U0001F600</a>"), eXMLErrorNone, "\xf0\x9f\x98\x80"},
    {"Utf32", utf32le(U"<a>\uAC00</a>"), eXMLErrorNone, "\xea\xb0\x80"},
    {"Utf16UnpairedSurrogate", utf16le(u"<a>\xD800</a>", true), eXMLErrorCharConversionError, ""},
    {"Utf32BeyondUnicode", utf32le(U"<a>") + std::string("\x00\x00\x11\x00", 4),
     eXMLErrorCharConversionError, ""},
    // Large files are read in pieces: the text still ends at the first zero byte, whichever
    // piece it is in, and an element may span pieces.
    {"ZeroByteInALaterPiece", "<a>x</a>" + std::string(300 * 1024, ' ') + std::string("\0<b/>", 5),
     eXMLErrorNone, "x"},
    {"ElementAcrossPieces", "<a>" + std::string(600 * 1024, 'y') + "</a>", eXMLErrorNone,
     std::string(600 * 1024, 'y')},
};

INSTANTIATE_TEST_SUITE_P(Encodings, Files, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ParseFile, MissingFileOrFolderIsFileNotFound) {
    XMLResults results;
    // A missing path, a folder and a null path all report file-not-found and return an empty node.
    EXPECT_TRUE(XMLNode::parseFile("/nonexistent/quillmar.xml", nullptr, &results).isEmpty());
    EXPECT_EQ(eXMLErrorFileNotFound, results.error);
    EXPECT_TRUE(XMLNode::parseFile("/", nullptr, &results).isEmpty());
    EXPECT_EQ(eXMLErrorFileNotFound, results.error);
    EXPECT_TRUE(XMLNode::parseFile(nullptr, nullptr, &results).isEmpty());
    EXPECT_EQ(eXMLErrorFileNotFound, results.error);
}

TEST(ParseFile, FileBeyondTheSizeLimitIsRefusedUnread) {
    TempDir dir;
    const std::string file = dir.write("document.xml", "<a/>");
    // Sparse: no disk space is used.
    ASSERT_EQ(0, truncate(file.c_str(), static_cast<off_t>(XMLNode::maxDocumentBytes) + 1));
    XMLResults results;
    EXPECT_TRUE(XMLNode::parseFile(file.c_str(), nullptr, &results).isEmpty());
    // An oversized file is reported with the out-of-memory code.
    EXPECT_EQ(eXMLErrorOutOfMemory, results.error);
    EXPECT_STREQ("Error: Not enough memory for the document", XMLNode::getError(results.error));
}

TEST(ParseFile, TextEndsAtAZeroByteAndPositionsAreReported) {
    static const char kBytes[] = "<a>\n<b>x</b>\n</a>\n\0<c/>";
    TempDir dir;
    // sizeof - 1 drops only the literal's final terminator and keeps the embedded zero. The tag
    // "A" still selects <a>, because tag matching ignores case.
    const std::string file = dir.write("document.xml", std::string(kBytes, sizeof kBytes - 1));
    XMLResults results;
    XMLNode node = XMLNode::parseFile(file.c_str(), "A", &results);
    EXPECT_EQ(eXMLErrorNone, results.error);
    // One child, so the <c/> after the zero byte was never read.
    EXPECT_EQ(1, node.nChildNode());

    const std::string broken = dir.write("broken.xml", "<a>\n  <b x=></b>\n</a>\n");
    node = XMLNode::parseFile(broken.c_str(), nullptr, &results);
    EXPECT_EQ(eXMLErrorUnexpectedToken, results.error);
    EXPECT_EQ(2, results.nLine);
    EXPECT_EQ(8, results.nColumn);
}

}  // namespace
