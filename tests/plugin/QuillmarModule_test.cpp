// The real Quillmar module, loaded with dlopen as a browser loads it and driven through its
// exported entry points with a recording browser function table.
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "platform/posix/ChildProcess.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TextLines.h"

namespace {

// Both paths are macros set when the test is built, pointing at the module and Info.plist that the
// build produced.
const char* const kModulePath = QUILLMAR_PLUGIN_MODULE;
const char* const kInfoPlistPath = QUILLMAR_PLUGIN_INFO_PLIST;

// Holds one function pointer per exported entry point, resolved by name from the loaded module.
struct Module {
    NP_InitializeFunc initialize;
    NP_GetEntryPointsFunc getEntryPoints;
    NP_ShutdownFunc shutdown;
    NP_GetMIMEDescriptionFunc getMIMEDescription;
    NP_GetPluginVersionFunc getPluginVersion;
    NP_GetValueFunc getValue;
};

// Loaded once and never unloaded, as a browser keeps a plug-in it has used.
const Module& module() {
    // The function-local static makes the dlopen and the lookups run once, on first use, for every
    // test in the process.
    static const Module loaded = [] {
        // RTLD_NOW resolves all of the module's undefined symbols at load time, so a missing
        // dependency fails here rather than mid-test.
        void* handle = dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ADD_FAILURE() << dlerror();
            // Without the module or one of its symbols no test can run, so the failure is recorded
            // and the run aborts instead of calling through a null pointer.
            std::abort();
        }
        auto find = [handle](const char* name) {
            void* symbol = dlsym(handle, name);
            if (symbol == nullptr) {
                ADD_FAILURE() << "missing " << name;
                std::abort();
            }
            return symbol;
        };
        // Converting the void* that dlsym returns into a function pointer needs reinterpret_cast,
        // and POSIX requires that conversion to work.
        return Module{reinterpret_cast<NP_InitializeFunc>(find("NP_Initialize")),
                      reinterpret_cast<NP_GetEntryPointsFunc>(find("NP_GetEntryPoints")),
                      reinterpret_cast<NP_ShutdownFunc>(find("NP_Shutdown")),
                      reinterpret_cast<NP_GetMIMEDescriptionFunc>(find("NP_GetMIMEDescription")),
                      reinterpret_cast<NP_GetPluginVersionFunc>(find("NP_GetPluginVersion")),
                      reinterpret_cast<NP_GetValueFunc>(find("NP_GetValue"))};
    }();
    return loaded;
}

class QuillmarModuleTest : public ::testing::Test {
protected:
    // Each fixture test first initialises the module with the fake browser's table, then fetches
    // the plug-in table. size must be set first because getEntryPoints refuses a table that is too
    // small.
    void SetUp() override {
        ASSERT_EQ(module().initialize(&browser.table), NPERR_NO_ERROR);
        plugin.size = sizeof(plugin);
        ASSERT_EQ(module().getEntryPoints(&plugin), NPERR_NO_ERROR);
    }

    NPError newInstance() {
        // The MIME type is a writable array because newp takes a non-const char pointer.
        char type[] = "application/x-quillmar20-plugin";
        // Creates an embedded instance with no arguments and no saved data. On success it fills
        // instance.pdata.
        return plugin.newp(type, &instance, NP_EMBED, 0, nullptr, nullptr, nullptr);
    }

    FakeBrowser browser;
    NPPluginFuncs plugin{};
    NPP_t instance{};
};

TEST(QuillmarModule, ExportsExactlyTheSixModuleEntryPoints) {
    const auto nm = quillmar::testing::runProcess(
        {posix::systemProgramPath("nm"), "-D", "--defined-only", kModulePath});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::set<std::string> exported;
    // Each nm line is address, kind and name, so the third field is the symbol. Any extra defined
    // dynamic symbol makes the set comparison fail.
    for (const auto& line : quillmar::testing::splitLines(nm.out)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        exported.insert(name);
    }
    EXPECT_EQ(exported, (std::set<std::string>{"NP_Initialize", "NP_GetEntryPoints", "NP_Shutdown",
                                               "NP_GetMIMEDescription", "NP_GetPluginVersion",
                                               "NP_GetValue"}));
}

// Tables shorter than 328 bytes are refused as invalid. A version of 0x0100 is incompatible
// whatever the size. The size-0 row shows that the version check is answered before the size
// check.
TEST(QuillmarModule, InitializeChecksTheBrowserTable) {
    FakeBrowser browser;
    const struct {
        uint16_t size;
        uint16_t version;
        NPError expected;
    } cases[] = {
        {327, 27, NPERR_INVALID_FUNCTABLE_ERROR},
        {328, 27, NPERR_NO_ERROR},
        {sizeof(NPNetscapeFuncs), 27, NPERR_NO_ERROR},
        {sizeof(NPNetscapeFuncs), 0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR},
        {0, 0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR},
    };
    for (const auto& c : cases) {
        // Each row works on a copy of the fake's table so its changes do not reach later rows or
        // the fixture.
        NPNetscapeFuncs table = browser.table;
        table.size = c.size;
        table.version = c.version;
        EXPECT_EQ(module().initialize(&table), c.expected) << c.size << " " << c.version;
    }
    // After the null-table refusal, NP_Shutdown undoes the successful initialisations above.
    EXPECT_EQ(module().initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(module().shutdown(), NPERR_NO_ERROR);
}

TEST(QuillmarModule, GetEntryPointsFillsATableReachingThroughSetValue) {
    NPPluginFuncs table{};
    table.size = 119;
    // 119 is one byte short, so the call refuses, and newp staying null shows that nothing was
    // filled in.
    EXPECT_EQ(module().getEntryPoints(&table), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(table.newp, nullptr);
    EXPECT_EQ(module().getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);

    table.size = 120;
    // javaClass is made non-null so that the test can see getEntryPoints clear it.
    table.javaClass = &table;
    // Past the 120 bytes the browser said it has: must stay untouched.
    table.gotfocus = reinterpret_cast<NPP_GotFocusPtr>(&table);
    ASSERT_EQ(module().getEntryPoints(&table), NPERR_NO_ERROR);
    EXPECT_EQ(table.size, 120);
    // The module keeps the size the browser gave and reports version 22.
    EXPECT_EQ(table.version, 22);
    for (void* entry :
         {(void*)table.newp, (void*)table.destroy, (void*)table.setwindow, (void*)table.newstream,
          (void*)table.destroystream, (void*)table.asfile, (void*)table.writeready,
          (void*)table.write, (void*)table.print, (void*)table.event, (void*)table.urlnotify,
          (void*)table.getvalue, (void*)table.setvalue}) {
        EXPECT_NE(entry, nullptr);
    }
    EXPECT_EQ(table.javaClass, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(table.gotfocus), &table);
}

TEST(QuillmarModule, DescribesItselfWithTheFactoryStrings) {
    EXPECT_STREQ(module().getMIMEDescription(),
                 "application/x-quillmar20-plugin:qm:NORVEXA Quillmar20");
    EXPECT_STREQ(module().getPluginVersion(), "1.1.0.2");
    const char* text = nullptr;
    // Without an instance, NP_GetValue answers the same name and description that the MIME
    // description and Info.plist carry.
    EXPECT_EQ(module().getValue(nullptr, NPPVpluginNameString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "NORVEXA Quillmar20");
    EXPECT_EQ(module().getValue(nullptr, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "NORVEXA Quillmar20 1.1.0.2 version:1.1.0.2");
    int32_t needsXEmbed = 0;
    EXPECT_EQ(module().getValue(nullptr, NPPVpluginNeedsXEmbed, &needsXEmbed), NPERR_NO_ERROR);
    EXPECT_EQ(needsXEmbed, 1);
    // A scriptable object needs an instance, so the module-level call gives a generic error. A
    // null result pointer is refused with NPERR_INVALID_PARAM.
    EXPECT_EQ(module().getValue(nullptr, NPPVpluginScriptableNPObject, &text), NPERR_GENERIC_ERROR);
    EXPECT_EQ(module().getValue(nullptr, NPPVpluginNameString, nullptr), NPERR_INVALID_PARAM);
}

TEST(QuillmarModule, InfoPlistCarriesTheFactoryStrings) {
    FILE* file = std::fopen(kInfoPlistPath, "rb");
    ASSERT_NE(file, nullptr);
    // Reads at most 64 KiB, then shrinks the buffer to the byte count fread returned before
    // libplist parses it.
    std::string xml(1 << 16, '\0');
    xml.resize(std::fread(&xml[0], 1, xml.size(), file));
    std::fclose(file);
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    ASSERT_NE(root, nullptr);
    // Turns a string node into std::string, giving "" for a missing node. The copy that libplist
    // allocated is freed here.
    auto text = [](plist_t node) {
        char* value = nullptr;
        if (node != nullptr) plist_get_string_val(node, &value);
        std::string result = value ? value : "";
        free(value);
        return result;
    };
    EXPECT_EQ(text(plist_dict_get_item(root, "CFBundleExecutable")), "Quillmar");
    EXPECT_EQ(text(plist_dict_get_item(root, "CFBundleShortVersionString")), "1.1.0.2");
    EXPECT_EQ(text(plist_dict_get_item(root, "WebPluginName")), "NORVEXA Quillmar20");
    EXPECT_EQ(text(plist_dict_get_item(root, "WebPluginDescription")),
              "NORVEXA Quillmar20 1.1.0.2 version:1.1.0.2");
    plist_t types = plist_dict_get_item(root, "WebPluginMIMETypes");
    // The type dictionary is looked up only when the type table exists, so a missing table fails
    // the assertion below.
    plist_t type = types ? plist_dict_get_item(types, "application/x-quillmar20-plugin") : nullptr;
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(text(plist_dict_get_item(type, "WebPluginTypeDescription")), "NORVEXA Quillmar20");
    plist_t extensions = plist_dict_get_item(type, "WebPluginExtensions");
    ASSERT_NE(extensions, nullptr);
    // The first extension must be qm, the same suffix the MIME description lists.
    EXPECT_EQ(text(plist_array_get_item(extensions, 0)), "qm");
    plist_free(root);
}

TEST_F(QuillmarModuleTest, NewNegotiatesCoreGraphicsAndCocoa) {
    ASSERT_EQ(newInstance(), NPERR_NO_ERROR);
    EXPECT_NE(instance.pdata, nullptr);
    // The window is fetched by the instance's install manager before the negotiation.
    EXPECT_EQ(browser.calls,
              (std::vector<std::string>{"getvalue 15", "setvalue 1000 1", "getvalue 2001",
                                        "setvalue 1000 1", "getvalue 3001", "setvalue 1001 1"}));
    // The instance holds one reference to the browser's window object while it lives.
    EXPECT_EQ(browser.window.referenceCount, 1u);
    EXPECT_EQ(plugin.destroy(&instance, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(instance.pdata, nullptr);
    // Destroying the instance released its manager, which gave the window back.
    EXPECT_EQ(browser.window.referenceCount, 0u);
    // A null instance is refused. A second destroy, with pdata already null, still succeeds.
    EXPECT_EQ(plugin.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(plugin.destroy(&instance, nullptr), NPERR_NO_ERROR);
}

TEST_F(QuillmarModuleTest, NewRefusesABrowserWithoutCoreGraphicsOrCocoa) {
    const struct {
        const char* what;
        NPError coreGraphicsQuery;
        bool coreGraphics;
        NPError cocoaQuery;
        bool cocoa;
        const char* message;
        bool cocoaQueried;
    } cases[] = {
        {"CoreGraphics query fails", NPERR_GENERIC_ERROR, true, NPERR_NO_ERROR, true,
         "CoreGraphics drawing model not supported, can't create a plugin instance.\n", false},
        {"CoreGraphics false", NPERR_NO_ERROR, false, NPERR_NO_ERROR, true,
         "CoreGraphics drawing model not supported, can't create a plugin instance.\n", false},
        {"Cocoa query fails", NPERR_NO_ERROR, true, NPERR_GENERIC_ERROR, true,
         "Cocoa event model not supported, can't create a plugin instance.\n", true},
        {"Cocoa false", NPERR_NO_ERROR, true, NPERR_NO_ERROR, false,
         "Cocoa event model not supported, can't create a plugin instance.\n", true},
    };
    // Each row sets how the fake browser answers the two queries. When the CoreGraphics check
    // fails, the Cocoa query is never made, and no row reaches the final setvalue.
    for (const auto& c : cases) {
        browser.calls.clear();
        browser.coreGraphicsQueryResult = c.coreGraphicsQuery;
        browser.supportsCoreGraphics = c.coreGraphics;
        browser.cocoaQueryResult = c.cocoaQuery;
        browser.supportsCocoa = c.cocoa;
        testing::internal::CaptureStdout();
        // The refusal answers NPERR_INCOMPATIBLE_VERSION_ERROR and prints one line on standard
        // output naming the missing model.
        EXPECT_EQ(newInstance(), NPERR_INCOMPATIBLE_VERSION_ERROR) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.what;
        EXPECT_EQ(browser.called("getvalue 3001"), c.cocoaQueried) << c.what;
        EXPECT_FALSE(browser.called("setvalue 1001 1")) << c.what;
        // A refused instance is freed at once: the browser will not destroy it.
        EXPECT_EQ(instance.pdata, nullptr) << c.what;
        EXPECT_EQ(browser.window.referenceCount, 0u) << c.what;
    }
    // A null instance is refused with the invalid-instance error.
    EXPECT_EQ(plugin.newp(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
              NPERR_INVALID_INSTANCE_ERROR);
}

TEST_F(QuillmarModuleTest, GetValueAnswersNameDescriptionXEmbedAndScriptObject) {
    ASSERT_EQ(newInstance(), NPERR_NO_ERROR);
    const char* text = nullptr;
    EXPECT_EQ(plugin.getvalue(&instance, NPPVpluginNameString, &text), NPERR_NO_ERROR);
    // The instance's name answer differs from the module-level one, while its description is the
    // same.
    EXPECT_STREQ(text, "quillmar");
    EXPECT_EQ(plugin.getvalue(&instance, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "NORVEXA Quillmar20 1.1.0.2 version:1.1.0.2");
    int32_t needsXEmbed = 0;
    EXPECT_EQ(plugin.getvalue(&instance, NPPVpluginNeedsXEmbed, &needsXEmbed), NPERR_NO_ERROR);
    EXPECT_EQ(needsXEmbed, 1);
    // scriptObject starts as a non-null dummy so the test can tell whether getvalue wrote an
    // answer. A null answer skips the follow-up checks.
    NPObject* scriptObject = reinterpret_cast<NPObject*>(&text);
    EXPECT_EQ(plugin.getvalue(&instance, NPPVpluginScriptableNPObject, &scriptObject),
              NPERR_NO_ERROR);
    EXPECT_EQ(plugin.getvalue(&instance, NPPVformValue, &text), NPERR_GENERIC_ERROR);
    EXPECT_EQ(plugin.getvalue(nullptr, NPPVpluginNameString, &text), NPERR_INVALID_INSTANCE_ERROR);
    if (scriptObject != nullptr) {
        NPObject* again = nullptr;
        plugin.getvalue(&instance, NPPVpluginScriptableNPObject, &again);
        // A second query must return the same object, not a new one.
        EXPECT_EQ(again, scriptObject);
        // Each object is released once per query, because NPAPI has the plug-in retain each object
        // it returns.
        browser.table.releaseobject(scriptObject);
        browser.table.releaseobject(again);
    }
    plugin.destroy(&instance, nullptr);
}

TEST_F(QuillmarModuleTest, SetWindowAnswersForMissingPiecesAndAcceptsAnyWindow) {
    NPWindow window{};
    EXPECT_EQ(plugin.setwindow(nullptr, &window), NPERR_INVALID_INSTANCE_ERROR);
    // Before newInstance, pdata is null. A non-null NPP with nothing behind it gets a generic
    // error, not the invalid-instance error.
    EXPECT_EQ(plugin.setwindow(&instance, &window), NPERR_GENERIC_ERROR);  // no instance yet
    ASSERT_EQ(newInstance(), NPERR_NO_ERROR);
    EXPECT_EQ(plugin.setwindow(&instance, nullptr), NPERR_GENERIC_ERROR);
    // A missing NPWindow is refused, but a window whose native handle is null is accepted.
    EXPECT_EQ(plugin.setwindow(&instance, &window), NPERR_NO_ERROR);  // null native window
    int nativeWindow = 0;
    window.window = &nativeWindow;
    EXPECT_EQ(plugin.setwindow(&instance, &window), NPERR_NO_ERROR);
    EXPECT_EQ(plugin.setwindow(&instance, &window), NPERR_NO_ERROR);
    plugin.destroy(&instance, nullptr);
}

// No instance is created here, so pdata stays null. The entries answer with a generic error or a
// negative count, event returns 0, setvalue alone reports the invalid-instance error, and the void
// entries must simply return.
TEST_F(QuillmarModuleTest, StreamEntriesWithoutAnInstanceAnswerWithoutCrashing) {
    NPStream stream{};
    uint16_t streamType = NP_NORMAL;
    char byte = 0;
    EXPECT_EQ(plugin.newstream(nullptr, nullptr, &stream, false, &streamType),
              NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(plugin.newstream(&instance, nullptr, &stream, false, &streamType),
              NPERR_GENERIC_ERROR);
    EXPECT_EQ(plugin.destroystream(&instance, &stream, NPRES_DONE), NPERR_GENERIC_ERROR);
    EXPECT_LT(plugin.writeready(&instance, &stream), 0);
    EXPECT_LT(plugin.write(nullptr, &stream, 0, 1, &byte), 0);
    EXPECT_EQ(plugin.event(&instance, nullptr), 0);
    EXPECT_EQ(plugin.setvalue(&instance, NPNVWindowNPObject, nullptr),
              NPERR_INVALID_INSTANCE_ERROR);
    plugin.asfile(&instance, &stream, "Volume:file");
    plugin.urlnotify(nullptr, "http://x/", NPRES_DONE, nullptr);
    plugin.print(&instance, nullptr);
}

}  // namespace
