#pragma once
// quillmar-host's browser: one page, the plug-ins of one folder, one event loop. It plays the
// browser side of NPAPI for every module it loads (the function table is BrowserFunctions.cpp)
// and is the page's PageHost.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testbed/host/EventLoop.h"
#include "testbed/host/HostOptions.h"
#include "testbed/host/IdentifierTable.h"
#include "testbed/host/ObjectRegistry.h"
#include "testbed/host/PageHost.h"
#include "testbed/host/PageRuntime.h"
#include "testbed/host/PluginBundle.h"
#include "testbed/host/PluginModule.h"
#include "testbed/host/ProgressDisplay.h"
#include "testbed/host/StreamCostLog.h"
#include "testbed/host/UrlLoader.h"

namespace quillmar::host {

// The browser's function table, filled with the NPN_* entries of this host.
NPNetscapeFuncs makeBrowserFunctions();

class Browser : public PageHost {
public:
    explicit Browser(const HostOptions& options);
    ~Browser() override;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Runs the page to its end and tears everything down; answers the exit status.
    int run();

    // The browser the NPN_* entries of the table work on (there is one per process).
    static Browser* current();

    IdentifierTable& identifiers() { return m_identifiers; }
    ObjectRegistry& objects() { return m_objects; }
    PageRuntime* page() { return m_page.get(); }
    void warn(const std::string& text) { m_display.note(text); }

    // Browser functions with an instance: the NPP must be a live instance of this browser.
    bool isLive(NPP npp) const;
    NPError getUrl(NPP npp, const char* url, const char* target, bool notify, void* notifyData);
    NPError destroyStream(NPP npp, NPStream* stream, NPReason reason);
    void status(NPP npp, const char* message);
    const char* userAgent() const { return m_options.userAgent.c_str(); }
    void reloadPluginFolder(bool reloadPages);
    NPError getValue(NPP npp, NPNVariable variable, void* value);
    NPError setValue(NPP npp, NPPVariable variable, void* value);
    void asyncCall(NPP npp, void (*function)(void*), void* userData);
    uint32_t scheduleTimer(NPP npp, uint32_t interval, bool repeat,
                           void (*function)(NPP, uint32_t));
    void unscheduleTimer(NPP npp, uint32_t id);

    // PageHost
    NPObject* embed(const std::string& mimeType, const Attributes& attributes,
                    std::string& error) override;
    bool destroyInstanceOf(NPObject* scriptObject) override;
    void reloadPlugins() override { reloadPluginFolder(false); }
    bool confirm(const std::string& question) override;
    void alert(const std::string& message) override;
    void exit(int code) override;
    void pageCalled(const std::string& name, const NPVariant* args, uint32_t count) override;
    void pageError(const std::string& text) override;
    uint32_t setTimer(std::chrono::milliseconds delay, bool repeat,
                      std::function<void()> callback) override;
    void clearTimer(uint32_t id) override;

private:
    struct Instance {
        NPP_t npp{};
        PluginModule* module = nullptr;
        std::string mimeType;
        std::vector<std::string> names;
        std::vector<std::string> values;
        void* windowContext[2] = {nullptr, nullptr};  // the CoreGraphics NP_CGContext
        NPWindow window{};
        NPObject* scriptObject = nullptr;
        NPObject* element = nullptr;
        int drawingModel = -1;
        int eventModel = -1;
        bool alive = true;
        bool destroying = false;
    };

    Instance* instanceOf(NPP npp) const;
    PluginModule* moduleFor(const BundleInfo& bundle, std::string& error);
    void destroyInstance(Instance& instance);
    void tearDown();

    HostOptions m_options;
    ProgressDisplay m_display;
    IdentifierTable m_identifiers;
    ObjectRegistry m_objects;
    NPNetscapeFuncs m_functions;
    StreamCostLog m_streamCosts;
    UrlLoader m_loader;
    EventLoop m_loop;
    std::unique_ptr<PageRuntime> m_page;
    std::vector<BundleInfo> m_plugins;
    std::map<std::string, std::unique_ptr<PluginModule>> m_modules;
    std::vector<std::unique_ptr<Instance>> m_instances;
    bool m_exitRequested = false;
    int m_exitCode = 0;
    int m_pageErrors = 0;
};

}  // namespace quillmar::host
