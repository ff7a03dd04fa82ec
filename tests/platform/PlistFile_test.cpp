/*
 * Checks macos::plistStringValue, which reads one top-level string value from a property list file
 * by exact key and otherwise answers std::nullopt. One XML list is tested as written and again
 * after libplist converts it to binary, so both formats must give identical answers. A second test
 * expects nothing from empty, cut-short, non-dictionary, garbage, missing, folder and empty paths.
 * A third reads the build machine's own system version list through QM_PATH_SYSTEM_VERSION_PLIST.
 * Files are written into the fixture's TempDir member, which gtest builds anew for each test.
 */
#include "platform/services/PlistFile.h"

#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/services/macpaths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Each key tests one rule: an escaped ampersand with non-ASCII UTF-8 text for decoding, an empty
// string for empty versus absent, an integer for the type check, and a nested dictionary for
// top-level-only lookup.
const char kXmlPlist[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>Quillmar</string>
	<key>CFBundleName</key>
	<string>퀼마 &amp; Co</string>
	<key>Empty</key>
	<string></string>
	<key>Number</key>
	<integer>7</integer>
	<key>Nested</key>
	<dict><key>Inner</key><string>x</string></dict>
</dict>
</plist>
)";

class PlistFileTest : public ::testing::Test {
protected:
    // Returns the path that m_dir.write reports for the new file, and callers pass it straight to
    // plistStringValue.
    std::string write(const std::string& name, const std::string& content) {
        return m_dir.write(name, content);
    }

    // The binary form of kXmlPlist, as a Mac ships many of its property lists.
    std::string binaryForm() {
        plist_t root = nullptr;
        // sizeof also counts the raw string's closing NUL, hence the minus one, so libplist is
        // given only the text.
        plist_from_xml(kXmlPlist, sizeof kXmlPlist - 1, &root);
        char* data = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &data, &length);
        // The buffer is copied by length rather than as a C string because a binary list contains
        // NUL bytes.
        std::string binary(data, length);
        std::free(data);
        plist_free(root);
        return binary;
    }

    quillmar::testing::TempDir m_dir;
};

TEST_F(PlistFileTest, ReadsStringValuesOfXmlAndBinaryLists) {
    const std::string binary = binaryForm();
    // A binary list starts with the six bytes "bplist". This guard stops a failed conversion from
    // quietly testing the XML reader twice.
    ASSERT_EQ(binary.compare(0, 6, "bplist"), 0);
    for (const std::string& path : {write("xml.plist", kXmlPlist), write("bin.plist", binary)}) {
        EXPECT_EQ(macos::plistStringValue(path, "CFBundleExecutable"), "Quillmar");
        // The expected value is the entity-decoded text, so the reader must unescape &amp; and
        // keep the UTF-8 bytes intact.
        EXPECT_EQ(macos::plistStringValue(path, "CFBundleName"), "퀼마 & Co");
        // An empty string is a present value and must come back as "", not as nullopt.
        EXPECT_EQ(macos::plistStringValue(path, "Empty"), "");
        EXPECT_EQ(macos::plistStringValue(path, "Number"), std::nullopt);  // not a string
        EXPECT_EQ(macos::plistStringValue(path, "Nested"), std::nullopt);
        EXPECT_EQ(macos::plistStringValue(path, "Inner"), std::nullopt);  // top level only
        // Key lookup is case-sensitive.
        EXPECT_EQ(macos::plistStringValue(path, "cfbundleexecutable"), std::nullopt);
        EXPECT_EQ(macos::plistStringValue(path, ""), std::nullopt);
    }
}

TEST_F(PlistFileTest, UnreadableOrMisshapenFilesGiveNothing) {
    const std::string xml = kXmlPlist;
    const std::string binary = binaryForm();
    // Each path breaks the reader in a different way: no bytes, plain text, a list whose root is
    // an array, XML cut mid-document, a binary list without its last ten bytes, a bare binary
    // header, raw high bytes with a NUL, a file never created, a directory, and an empty path.
    const std::string cases[] = {
        write("empty", ""),
        write("text", "ProductVersion = 10.9"),
        write("array", "<plist><array><string>x</string></array></plist>"),
        write("truncated-xml", xml.substr(0, xml.size() / 2)),
        write("truncated-bin", binary.substr(0, binary.size() - 10)),
        write("bin-header", "bplist00"),
        write("bytes", std::string("\xFF\xFE\0\x80", 4)),
        m_dir.file("missing"),
        m_dir.path(),  // a folder
        "",
    };
    // The path is streamed on failure so the message names the failing case.
    for (const std::string& path : cases)
        EXPECT_EQ(macos::plistStringValue(path, "CFBundleExecutable"), std::nullopt) << path;
}

// This depends on the machine running the test. It passes only where the system version list names
// the product Mac OS X with a version starting "10.".
TEST_F(PlistFileTest, TheBuildsSystemRootSaysMacOsX) {
    EXPECT_EQ(macos::plistStringValue(QM_PATH_SYSTEM_VERSION_PLIST, "ProductName"), "Mac OS X");
    const std::string version =
        macos::plistStringValue(QM_PATH_SYSTEM_VERSION_PLIST, "ProductVersion").value_or("");
    EXPECT_EQ(version.compare(0, 3, "10."), 0) << version;
}

}  // namespace
