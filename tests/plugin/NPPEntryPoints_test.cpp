// The per-instance entry points over a spy instance: what reaches the instance, how the window
// initialises it once, how classic Mac file names are converted, and that no exception escapes.
#include "plugin/NPPEntryPoints.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "plugin/Plugin.h"

namespace {

// Overrides only the hooks the tests watch. Init still calls the base so that IsInitialized
// reflects a real initialisation. The throwing hooks throw three different kinds of exception, two
// standard ones and an int, to show that none escapes an entry point.
class SpyInstance : public Plugin {
public:
    bool Init(NPWindow* window) override {
        ++initCalls;
        return Plugin::Init(window);
    }
    void StreamAsFile(NPStream*, const char* fname) override {
        // A null name is recorded as "(null)" so that its arrival shows in the list.
        fileNames.push_back(fname ? fname : "(null)");
    }
    int32_t Write(NPStream*, int32_t, int32_t len, void*) override {
        if (throwOnCall) throw std::runtime_error("disk full");
        return len;
    }
    NPError DestroyStream(NPStream*, NPReason) override {
        if (throwOnCall) throw std::bad_alloc();
        return NPERR_NO_ERROR;
    }
    void URLNotify(const char*, NPReason, void*) override {
        if (throwOnCall) throw 42;
    }

    int initCalls = 0;
    bool throwOnCall = false;
    std::vector<std::string> fileNames;
};

class NPPEntryPointsTest : public ::testing::Test {
protected:
    NPPEntryPointsTest() {
        // The spy is created on the heap and placed in pdata. The destructor hands it to
        // NPP_Destroy, which clears pdata, as the last test checks.
        spy = new SpyInstance;
        instance.pdata = spy;
    }
    ~NPPEntryPointsTest() override { NPP_Destroy(&instance, nullptr); }

    NPP_t instance{};
    SpyInstance* spy;
};

TEST_F(NPPEntryPointsTest, SetWindowInitialisesOnceANativeWindowIsGiven) {
    NPWindow window{};
    EXPECT_EQ(NPP_SetWindow(&instance, &window), NPERR_NO_ERROR);
    // A window whose native handle is null does not initialise the instance. Only the first call
    // with a handle runs Init, and later calls do not repeat it.
    EXPECT_EQ(spy->initCalls, 0);
    int nativeWindow = 0;
    window.window = &nativeWindow;
    EXPECT_EQ(NPP_SetWindow(&instance, &window), NPERR_NO_ERROR);
    EXPECT_EQ(NPP_SetWindow(&instance, &window), NPERR_NO_ERROR);
    EXPECT_EQ(spy->initCalls, 1);
    EXPECT_TRUE(spy->IsInitialized());
}

TEST_F(NPPEntryPointsTest, StreamAsFileConvertsClassicMacPaths) {
    const struct {
        const char* given;
        const char* passed;
        const char* trace;
    } cases[] = {
        {"/tmp/qm/file.dmg", "/tmp/qm/file.dmg", "NPP_StreamAsFile:/tmp/qm/file.dmg\n"},
        {"Macintosh HD:private:tmp:file.pkg", "/private/tmp/file.pkg",
         "NPP_StreamAsFile:Macintosh HD:private:tmp:file.pkg\n"
         "NPP_StreamAsFile:MACOSX Convert:/private/tmp/file.pkg\n"},
        {":", "/", "NPP_StreamAsFile::\nNPP_StreamAsFile:MACOSX Convert:/\n"},
    };
    NPStream stream{};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        NPP_StreamAsFile(&instance, &stream, c.given);
        // Each call traces the name as given. A classic colon path also traces its converted form,
        // where the volume name is dropped and colons become slashes, so ":" becomes "/".
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace);
        ASSERT_FALSE(spy->fileNames.empty());
        EXPECT_EQ(spy->fileNames.back(), c.passed);
    }
}

TEST_F(NPPEntryPointsTest, ExceptionsBecomeFailureAnswers) {
    spy->throwOnCall = true;
    NPStream stream{};
    char byte = 0;
    // The exceptions are caught inside the entry points. Write reports a negative count,
    // DestroyStream reports a generic error, and URLNotify, which returns nothing, must simply
    // return.
    EXPECT_LT(NPP_Write(&instance, &stream, 0, 1, &byte), 0);
    EXPECT_EQ(NPP_DestroyStream(&instance, &stream, NPRES_DONE), NPERR_GENERIC_ERROR);
    NPP_URLNotify(&instance, "http://x/", NPRES_DONE, nullptr);
}

TEST_F(NPPEntryPointsTest, DefaultsOfTheBaseReachTheBrowser) {
    NPStream stream{};
    uint16_t streamType = NP_NORMAL;
    char bytes[3] = {};
    EXPECT_EQ(NPP_NewStream(&instance, nullptr, &stream, false, &streamType), NPERR_NO_ERROR);
    // The spy does not override WriteReady, so this is the base class's default amount reaching
    // the browser unchanged.
    EXPECT_EQ(NPP_WriteReady(&instance, &stream), 0x0fffffff);
    EXPECT_EQ(NPP_Write(&instance, &stream, 0, 3, bytes), 3);
    EXPECT_EQ(NPP_HandleEvent(&instance, nullptr), 0);
    EXPECT_EQ(NPP_SetValue(&instance, NPNVWindowNPObject, nullptr), NPERR_NO_ERROR);
}

TEST_F(NPPEntryPointsTest, DestroyFreesTheInstanceAndClearsPdata) {
    EXPECT_EQ(NPP_Destroy(&instance, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(instance.pdata, nullptr);
    // A null instance is refused with the invalid-instance error.
    EXPECT_EQ(NPP_Destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
}

}  // namespace
