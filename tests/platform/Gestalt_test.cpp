/*
 * Compares the Gestalt system-version selectors with ProductVersion read from the system version
 * plist. It also checks the error codes for an unknown selector and for a null response pointer.
 */
#include "platform/services/Gestalt.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/services/PlistFile.h"
#include "platform/services/macpaths.h"

namespace {

TEST(GestaltTest, SystemVersionComesFromTheSameProductVersion) {
    const std::string version =
        macos::plistStringValue(QM_PATH_SYSTEM_VERSION_PLIST, "ProductVersion").value_or("");
    SInt32 major = -1, minor = -1, bugFix = -1;
    ASSERT_EQ(Gestalt(gestaltSystemVersionMajor, &major), noErr);
    ASSERT_EQ(Gestalt(gestaltSystemVersionMinor, &minor), noErr);
    ASSERT_EQ(Gestalt(gestaltSystemVersionBugFix, &bugFix), noErr);
    // A two-part version gets ".0" appended; searching from index 3 skips the first dot. So
    // "10.13" becomes "10.13.0", while "10.13.6" has a dot at index 5 and stays as it is.
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(bugFix),
              version.find('.', 3) == std::string::npos ? version + ".0" : version);
    EXPECT_EQ(major, 10);
}

TEST(GestaltTest, UnknownSelectorOrNullResponseIsAnError) {
    SInt32 response = 42;
    EXPECT_EQ(Gestalt(0x73797376 /* 'sysv' */, &response), gestaltUndefSelectorErr);
    EXPECT_EQ(Gestalt(0, &response), gestaltUndefSelectorErr);
    // A failed call leaves the response untouched.
    EXPECT_EQ(response, 42);
    EXPECT_EQ(Gestalt(gestaltSystemVersionMajor, nullptr), paramErr);
}

}  // namespace
