// The browser function table copy and the version checks of its wrappers.
#include "npapi/NPNFuncs.h"

#include <gtest/gtest.h>

#include "tests/support/FakeBrowser.h"

namespace {

// One row per browser minor version: whether NPN_GetURLNotify, and separately the stream output
// pair NPN_NewStream and NPN_Write, may reach the browser.
struct VersionGateCase {
    int minorVersion;
    bool getURLNotifyReachesBrowser;
    bool streamOutputReachesBrowser;
};

class VersionGate : public ::testing::TestWithParam<VersionGateCase> {};

TEST_P(VersionGate, WrappersCallTheBrowserOnlyFromTheirMinimumMinorVersion) {
    FakeBrowser browser;
    // Set before the copy, because the wrappers check the version held in the copied table.
    browser.table.version = static_cast<uint16_t>(GetParam().minorVersion);
    copyBrowserFunctions(browser.table);
    const bool notify = GetParam().getURLNotifyReachesBrowser;
    const bool output = GetParam().streamOutputReachesBrowser;

    EXPECT_EQ(NPN_GetURLNotify(nullptr, "http://x/", nullptr, nullptr),
              notify ? NPERR_NO_ERROR : NPERR_INCOMPATIBLE_VERSION_ERROR);
    EXPECT_EQ(browser.called("geturlnotify http://x/"), notify);

    NPStream* stream = nullptr;
    EXPECT_EQ(NPN_NewStream(nullptr, nullptr, nullptr, &stream),
              output ? NPERR_NO_ERROR : NPERR_INCOMPATIBLE_VERSION_ERROR);
    EXPECT_EQ(browser.called("newstream"), output);

    char buffer[4] = {};
    // A refused write answers -1 instead of a byte count; an accepted one returns the 4 bytes
    // asked for.
    EXPECT_EQ(NPN_Write(nullptr, nullptr, 4, buffer), output ? 4 : -1);
    EXPECT_EQ(browser.called("write"), output);
}

// Minor 7 refuses both, 8 lets stream output through but not URL notification, 9 lets both; the
// name generator labels each row, such as Minor8.
INSTANTIATE_TEST_SUITE_P(MinorVersions, VersionGate,
                         ::testing::Values(VersionGateCase{7, false, false},
                                           VersionGateCase{8, false, true},
                                           VersionGateCase{9, true, true}),
                         [](const ::testing::TestParamInfo<VersionGateCase>& info) {
                             return "Minor" + std::to_string(info.param.minorVersion);
                         });

TEST(NPNFuncs, VersionReportsThePluginAndTheBrowserTableVersion) {
    FakeBrowser browser;
    // 0x0013 is 19, so the browser side reads as major 0, minor 19; the plug-in side is fixed at
    // 0.22.
    browser.table.version = 0x0013;
    copyBrowserFunctions(browser.table);
    int pluginMajor = -1, pluginMinor = -1, browserMajor = -1, browserMinor = -1;
    NPN_Version(&pluginMajor, &pluginMinor, &browserMajor, &browserMinor);
    EXPECT_EQ(pluginMajor, 0);
    EXPECT_EQ(pluginMinor, 22);
    EXPECT_EQ(browserMajor, 0);
    EXPECT_EQ(browserMinor, 19);
}

TEST(NPNFuncs, CopyStopsAtSetExceptionAndDropsTheJavaEntries) {
    FakeBrowser browser;
    browser.table.getJavaEnv = [] { return static_cast<void*>(nullptr); };
    browser.table.setexception = [](NPObject*, const NPUTF8*) {};
    browser.table.enumerate = [](NPP, NPObject*, NPIdentifier**, uint32_t*) { return true; };
    // The fake fills entries the plug-in must not keep: the Java entries stay null, and so does
    // enumerate, which follows setexception in the table, while setexception and the entries
    // before it are copied.
    copyBrowserFunctions(browser.table);
    EXPECT_EQ(NPNFuncs.size, browser.table.size);
    EXPECT_EQ(NPNFuncs.getvalue, browser.table.getvalue);
    EXPECT_EQ(NPNFuncs.setexception, browser.table.setexception);
    EXPECT_EQ(NPNFuncs.getJavaEnv, nullptr);
    EXPECT_EQ(NPNFuncs.enumerate, nullptr);
}

// A browser that leaves an entry empty gets a failure answer, not a jump to address 0.
TEST(NPNFuncs, EmptyEntriesAnswerFailure) {
    FakeBrowser browser;
    // Every function pointer is null, and version 27 is above each version gate, so each wrapper
    // gets as far as its null check and returns its failure value.
    NPNetscapeFuncs empty{};
    empty.size = sizeof(empty);
    empty.version = 27;
    copyBrowserFunctions(empty);
    EXPECT_EQ(NPN_GetURLNotify(nullptr, "http://x/", nullptr, nullptr), NPERR_GENERIC_ERROR);
    EXPECT_EQ(NPN_MemAlloc(8), nullptr);
    EXPECT_EQ(NPN_UserAgent(nullptr), nullptr);
    EXPECT_FALSE(NPN_Invoke(nullptr, nullptr, nullptr, nullptr, 0, nullptr));
    NPVariant variant;
    VOID_TO_NPVARIANT(variant);
    NPN_ReleaseVariantValue(&variant);
    // Nothing reached the fake, not even a release of the void variant.
    EXPECT_TRUE(browser.calls.empty());
}

}  // namespace
