// The bridge as a Linux browser meets it: a copy of it beside a link to a Mac bundle, listed
// without loading the bundle's code, then initialised, with the Mac module behind it seeing a
// Mac browser. Bad bundles give a line on standard error and an error code, never a crash.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#define QM_NPAPI_UNIX_MODULE
#include "testbed/bundles/LinuxPluginFolder.h"
#include "testbed/bridge/UnixWindow.h"
#include "npapi/npfunctions.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using quillmar::testing::TempDir;

namespace {

const char kQuillmarMime[] = "application/x-quillmar20-plugin:qm:NORVEXA Quillmar20";

std::string plist(const std::string& executable, const std::string& extra = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n" +
           (executable.empty()
                ? std::string()
                : "<key>CFBundleExecutable</key><string>" + executable + "</string>\n") +
           "<key>WebPluginName</key><string>Odd</string>\n"
           "<key>WebPluginDescription</key><string>Odd module version:3.1</string>\n"
           "<key>CFBundleShortVersionString</key><string>3.1</string>\n"
           "<key>WebPluginMIMETypes</key><dict><key>application/x-odd</key><dict>"
           "<key>WebPluginExtensions</key><array><string>od</string><string>odd</string>"
           "</array><key>WebPluginTypeDescription</key><string>Odd file</string></dict></dict>\n" +
           extra + "</dict></plist>\n";
}

// One copy of the bridge, as a Linux browser holds it: loaded from its own file, so that its
// listing and module are its own.
class LoadedBridge {
public:
    LoadedBridge(const TempDir& dir, const std::string& bundlePath) {
        const std::string copy = dir.file("linux/Odd.so");
        fs::create_directories(dir.file("linux"));
        fs::copy_file(QUILLMAR_BRIDGE_PATH, copy);
        fs::create_directory_symlink(bundlePath, copy + testbed::kBridgeBundleLinkSuffix);
        m_handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
    }
    ~LoadedBridge() {
        if (m_handle) dlclose(m_handle);
    }
    template <typename Function>
    Function entry(const char* name) {
        return reinterpret_cast<Function>(dlsym(m_handle, name));
    }
    const char* mimeDescription() {
        return entry<NP_GetMIMEDescriptionFunc>("NP_GetMIMEDescription")();
    }
    NPError value(NPPVariable variable, const char** out) {
        return entry<NP_GetValueFunc>("NP_GetValue")(nullptr, variable, out);
    }
    NPError initialize(NPNetscapeFuncs* browser, NPPluginFuncs* plugin) {
        return entry<NP_UnixInitializeFunc>("NP_Initialize")(browser, plugin);
    }
    NPError shutdown() { return entry<NP_ShutdownFunc>("NP_Shutdown")(); }

private:
    void* m_handle = nullptr;
};

// The built Quillmar.plugin, unchanged, through the bridge: listed from its Info.plist, then
// initialised; its module negotiates the Mac models with the bridge (the Linux browser offers
// neither) and the bridge asks the browser for a windowless, transparent instance.
TEST(Bridge, PresentsTheBuiltBundleAsAMacBrowserWould) {
    TempDir dir;
    LoadedBridge bridge(dir, QUILLMAR_BUNDLE_DIR);
    EXPECT_STREQ(bridge.mimeDescription(), kQuillmarMime);
    const char* text = nullptr;
    ASSERT_EQ(bridge.value(NPPVpluginNameString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "NORVEXA Quillmar20");
    ASSERT_EQ(bridge.value(NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "NORVEXA Quillmar20 1.1.0.2 version:1.1.0.2");
    EXPECT_STREQ(bridge.entry<NP_GetPluginVersionFunc>("NP_GetPluginVersion")(), "1.1.0.2");

    FakeBrowser browser;
    browser.supportsCoreGraphics = false;
    browser.supportsCocoa = false;
    NPPluginFuncs plugin{};
    plugin.size = sizeof plugin;
    ASSERT_EQ(bridge.initialize(&browser.table, &plugin), NPERR_NO_ERROR);
    ASSERT_NE(plugin.newp, nullptr);
    ASSERT_NE(plugin.write, nullptr);

    NPP_t npp{};
    char type[] = "application/x-quillmar20-plugin";
    ASSERT_EQ(plugin.newp(type, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
    EXPECT_TRUE(browser.called("setvalue " + std::to_string(NPPVpluginWindowBool) + " 0"));
    EXPECT_FALSE(browser.called("getvalue " + std::to_string(NPNVsupportsCoreGraphicsBool)));
    EXPECT_FALSE(browser.called("setvalue " + std::to_string(NPPVpluginEventModel) + " 1"));

    bridge::UnixNPWindow window{};
    window.window = reinterpret_cast<void*>(0x42);
    window.width = 300;
    window.height = 20;
    window.ws_info = reinterpret_cast<void*>(0x99);
    window.type = NPWindowTypeDrawable;
    EXPECT_EQ(plugin.setwindow(&npp, reinterpret_cast<NPWindow*>(&window)), NPERR_NO_ERROR);
    char x11Event[96] = {};
    EXPECT_EQ(plugin.event(&npp, x11Event), 0);
    int needsXEmbed = 7;
    EXPECT_NE(plugin.getvalue(&npp, NPPVpluginNeedsXEmbed, &needsXEmbed), NPERR_NO_ERROR);
    EXPECT_EQ(needsXEmbed, 7);
    EXPECT_EQ(plugin.destroy(&npp, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(bridge.shutdown(), NPERR_NO_ERROR);
}

// Bundles a browser must survive: each gives its line on standard error and an error code.
TEST(Bridge, BadBundlesGiveAClearErrorToTheBrowser) {
    struct Case {
        const char* what;
        std::string plistText;   // "" writes no Info.plist
        std::string executable;  // file placed at Contents/MacOS/Odd ("bridge": a real
                                 // shared object without the Mac entry points)
        bool removeBeforeLoading;
        bool listed;
        NPError initializeResult;
        const char* message;
    };
    const Case cases[] = {
        {"no executable named", plist(""), "", false, false, NPERR_MODULE_LOAD_FAILED_ERROR,
         "names no executable"},
        {"executable is no module", plist("Odd"), "text", false, true,
         NPERR_MODULE_LOAD_FAILED_ERROR, "cannot load"},
        {"module lacks the entry points", plist("Odd"), "bridge", false, true,
         NPERR_INVALID_PLUGIN_ERROR, "lacks NP_Initialize, NP_GetEntryPoints or NP_Shutdown"},
        {"broken Info.plist", "<plist><dict><key>", "text", false, false,
         NPERR_MODULE_LOAD_FAILED_ERROR, "no readable Contents/Info.plist"},
        {"removed after listing", plist("Odd"), "text", true, true, NPERR_MODULE_LOAD_FAILED_ERROR,
         "the bundle is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string bundle = dir.file("mac/Odd.plugin");
        fs::create_directories(bundle + "/Contents/MacOS");
        if (!c.plistText.empty()) dir.write("mac/Odd.plugin/Contents/Info.plist", c.plistText);
        if (c.executable == "bridge") {
            fs::copy_file(QUILLMAR_BRIDGE_PATH, bundle + "/Contents/MacOS/Odd");
        } else if (!c.executable.empty()) {
            dir.write("mac/Odd.plugin/Contents/MacOS/Odd", "not code\n");
        }
        LoadedBridge bridge(dir, bundle);
        ::testing::internal::CaptureStderr();
        const char* mime = bridge.mimeDescription();
        if (c.listed) {
            EXPECT_STREQ(mime, "application/x-odd:od,odd:Odd file");
        } else {
            EXPECT_EQ(mime, nullptr);
            const char* name = nullptr;
            EXPECT_EQ(bridge.value(NPPVpluginNameString, &name), NPERR_INVALID_PLUGIN_ERROR);
        }
        if (c.removeBeforeLoading) fs::remove_all(bundle);
        FakeBrowser browser;
        NPPluginFuncs plugin{};
        plugin.size = sizeof plugin;
        EXPECT_EQ(bridge.initialize(&browser.table, &plugin), c.initializeResult);
        EXPECT_EQ(plugin.newp, nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("quillmar-bridge: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// The folder a Linux browser is pointed at follows the Mac folder: entries for new bundles,
// none for gone ones, current ones untouched, other files left alone, unreadable bundles named.
TEST(LinuxPluginFolder, FollowsTheMacFolder) {
    TempDir dir;
    const std::string mac = dir.file("mac");
    const std::string linux = dir.file("linux");
    for (const char* name : {"One", "Two"}) {
        dir.write(std::string("mac/") + name + ".plugin/Contents/Info.plist", plist(name));
    }
    dir.write("mac/Broken.plugin/Contents/Info.plist", "<plist>");
    dir.write("linux/other-plugin.so", "someone else's");

    auto result = testbed::exportPluginFolder(mac, linux, QUILLMAR_BRIDGE_PATH);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.written, (std::vector<std::string>{"One", "Two"}));
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_NE(result.skipped[0].find("Broken.plugin"), std::string::npos);
    EXPECT_EQ(fs::read_symlink(linux + "/One.so.bundle"), fs::path(mac + "/One.plugin"));
    const auto stamp = fs::last_write_time(linux + "/One.so");

    fs::remove_all(mac + "/Two.plugin");
    result = testbed::exportPluginFolder(mac, linux, QUILLMAR_BRIDGE_PATH);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.kept, std::vector<std::string>{"One"});
    EXPECT_EQ(result.removed, std::vector<std::string>{"Two"});
    EXPECT_EQ(fs::last_write_time(linux + "/One.so"), stamp);
    EXPECT_FALSE(fs::exists(linux + "/Two.so"));
    EXPECT_FALSE(fs::is_symlink(linux + "/Two.so.bundle"));
    EXPECT_TRUE(fs::exists(linux + "/other-plugin.so"));

    EXPECT_NE(testbed::exportPluginFolder(dir.file("nowhere"), linux, QUILLMAR_BRIDGE_PATH).error,
              "");
}

}  // namespace
