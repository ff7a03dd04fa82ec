/*
 * Tests three path helpers on temporary folders. bundleExecutablePath reads CFBundleExecutable
 * from a bundle's Contents/Info.plist and joins it under Contents/MacOS. bundlePathOfExecutable
 * goes from a module path ending in Contents/MacOS/<name> back to the folder holding Contents.
 * isContainedPath accepts only relative paths with no ".." component. For every name that escapes,
 * is empty, has no key, is not a string, or sits in an unreadable or missing plist, the expected
 * answer is "" rather than a partial path.
 */
#include "platform/services/BundlePath.h"

#include <gtest/gtest.h>

#include "platform/posix/ContainedPath.h"
#include "tests/support/TempDir.h"

namespace {

// The executable name is spliced into the XML unescaped, so callers pass names without XML special
// characters; "Good Tool" checks that a space survives.
std::string infoPlist(const std::string& executable) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
           "<key>CFBundleIdentifier</key><string>com.example.x</string>\n"
           "<key>CFBundleExecutable</key><string>" +
           executable + "</string>\n</dict></plist>\n";
}

TEST(BundlePath, ExecutableComesFromInfoPlistInsideContentsMacOS) {
    quillmar::testing::TempDir tree;
    tree.write("Good.app/Contents/Info.plist", infoPlist("Good Tool"));
    EXPECT_EQ(macos::bundleExecutablePath(tree.file("Good.app")),
              tree.file("Good.app/Contents/MacOS/Good Tool"));
    // A trailing slash on the bundle must not double or shift the joined path.
    EXPECT_EQ(macos::bundleExecutablePath(tree.file("Good.app/")),
              tree.file("Good.app/Contents/MacOS/Good Tool"));

    struct Case {
        const char* bundle;
        std::string plist;  // "" writes no Info.plist
    } bad[] = {
        {"Escape.app", infoPlist("../../../bin/sh")},
        {"Dots.app", infoPlist("..")},
        {"Empty.app", infoPlist("")},
        {"NoKey.app", "<plist version=\"1.0\"><dict></dict></plist>"},
        {"NotAString.app",
         "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><true/></dict></plist>"},
        {"Garbage.app", "\x01\x02 not a plist"},
        {"Missing.app", ""},
    };
    for (const Case& c : bad) {
        // Missing.app gets no file at all, so its bundle folder does not exist either.
        if (!c.plist.empty()) tree.write(std::string(c.bundle) + "/Contents/Info.plist", c.plist);
        EXPECT_EQ(macos::bundleExecutablePath(tree.file(c.bundle)), "") << c.bundle;
    }
    // An empty bundle path gives "" rather than a path under the current folder.
    EXPECT_EQ(macos::bundleExecutablePath(""), "");
}

TEST(BundlePath, BundleOfAnExecutable) {
    struct Case {
        const char* module;
        const char* bundle;
    } cases[] = {
        {"/L/Internet Plug-Ins/Q.plugin/Contents/MacOS/Q", "/L/Internet Plug-Ins/Q.plugin"},
        {"/build/Quillmar.plugin/Contents/MacOS/quillmar-installer", "/build/Quillmar.plugin"},
        {"/usr/lib/libx.so", ""},
        {"/Contents/MacOS/x", ""},
        {"/a/Contents/MacOS/", ""},
        {"/a/Contents/MacOs/x", ""},
        {"", ""},
    };
    // "/Contents/MacOS/x" has no folder above Contents, "/a/Contents/MacOS/" has no executable
    // name, and "MacOs" shows the match is case-sensitive.
    for (const Case& c : cases)
        EXPECT_EQ(macos::bundlePathOfExecutable(c.module), c.bundle) << c.module;
    // The running test binary is not inside a bundle, so nothing is found for it.
    EXPECT_EQ(macos::loadedBundlePath(), "") << "a test program is no bundle";
}

TEST(ContainedPath, OnlyRelativePathsWithoutDotDot) {
    // Names that merely contain dots, such as "..a/b.." or "a/...", count as inside.
    for (const char* inside :
         {"a.pkg", "Sub Dir/a.pkg", "./a", "a/./b", "..a/b..", "a/...", "tmp/"}) {
        EXPECT_TRUE(posix::isContainedPath(inside)) << inside;
    }
    // "a//../b" shows that a doubled slash does not hide the ".." component.
    for (const char* outside : {"", "/abs", "..", "../a", "a/..", "a/../b", "a//../b"}) {
        EXPECT_FALSE(posix::isContainedPath(outside)) << outside;
    }
}

}  // namespace
