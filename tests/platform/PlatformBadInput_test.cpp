// Every platform function that takes text takes any byte string: empty, without the separators
// it looks for, made only of separators, huge, or full of bytes from 0x80 up. Under the
// sanitizer build these catch reads out of bounds and undefined arithmetic.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testbed/macos/SysfsNetworkInterfaces.h"
#include "platform/services/PlistFile.h"
#include "platform/services/macpaths.h"
#include "platform/mac/quillmarutil.h"

namespace {

// allBytes holds every byte but zero, which has its own one-byte case; the 1 << 20 strings are
// 1,048,576 bytes each.
std::vector<std::string> hostileTexts() {
    std::string allBytes;
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    return {
        "",
        std::string(1, '\0'),
        ",",
        ".",
        ",.,.",
        ":",
        "-",
        "%",
        "%E",
        "%O",
        "%%",
        "%-",
        "0x",
        "-0x",
        "+",
        " ",
        "\xFF",
        "\x80\x80",
        "\xEC\x84",
        allBytes,
        std::string(1 << 20, 'a'),
        std::string(1 << 20, ','),
        std::string(1 << 20, '9'),
        std::string(1 << 20, 'f'),
        std::string(1 << 20, ' '),
        std::string(1 << 20, '\xFF'),
        std::string(4096, '%') + "Y",
        std::string(4096, '/'),
    };
}

// Besides not crashing, each call keeps a rule: compareVersion is reflexive and its sign flips
// with the order of its arguments, trim never lengthens, a time string stays under 100 characters
// and a serial is always 14 characters.
TEST(PlatformBadInputTest, TextFunctionsTakeAnyByteString) {
    for (const std::string& text : hostileTexts()) {
        SCOPED_TRACE(text.substr(0, 40));
        std::vector<std::string> pieces;
        quillmarutil::tokenize(pieces, text, ",.", true, true);
        // Using the text as its own separator set covers an empty set and a set holding every byte
        // of the text.
        quillmarutil::tokenize(pieces, text, text, false, false);
        const int order = quillmarutil::compareVersion(text, "1.0");
        EXPECT_EQ(quillmarutil::compareVersion("1.0", text), -order);
        EXPECT_EQ(quillmarutil::compareVersion(text, text), 0);
        EXPECT_TRUE(quillmarutil::iequals(text, quillmarutil::toLower(text)));
        // Searches for the text's second half, which is empty for empty text.
        quillmarutil::ifind(text, text.substr(text.size() / 2));
        EXPECT_LT(quillmarutil::getCurrentTimeString(text.c_str()).size(), 100u);
        std::string trimmed = text;
        quillmarutil::trim(trimmed);
        EXPECT_LE(trimmed.size(), text.size());
        EXPECT_EQ(quillmarutil::serialFromMACAddress(text).size(), 14u);
        standin::macHardwareAddress(text);
    }
}

TEST(PlatformBadInputTest, PathsAndKeysTakeAnyByteString) {
    for (const std::string& text : hostileTexts()) {
        SCOPED_TRACE(text.substr(0, 40));
        quillmarutil::readFile(text);
        // Any text as a path or as a key must give no value rather than fail.
        EXPECT_EQ(macos::plistStringValue(text, "ProductName"), std::nullopt);
        EXPECT_EQ(macos::plistStringValue(QM_PATH_SYSTEM_VERSION_PLIST, text), std::nullopt);
        standin::sysfsNetworkInterfaces(text);
    }
}

}  // namespace
