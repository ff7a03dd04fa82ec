#pragma once
// One loaded plug-in module: the bundle's executable opened with dlopen, initialised with the
// browser's function table (NP_Initialize, then NP_GetEntryPoints, as a Mac browser does), and
// shut down (NP_Shutdown, then dlclose) when the object goes away.
#include <memory>
#include <string>

#include "testbed/host/PluginBundle.h"
#include "npapi/npfunctions.h"

namespace quillmar::host {

class PluginModule {
public:
    // Loads and initialises the bundle's module; nothing, with `error` set, when it cannot be
    // opened, lacks an entry point, or refuses the browser's table.
    static std::unique_ptr<PluginModule> load(const BundleInfo& bundle,
                                              NPNetscapeFuncs* browserFunctions,
                                              std::string& error);
    // NP_Shutdown (once); the code stays loaded until the object goes away.
    void shutdown();
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    const BundleInfo& bundle() const { return m_bundle; }
    const NPPluginFuncs& functions() const { return m_functions; }

private:
    PluginModule(BundleInfo bundle, void* handle) : m_bundle(std::move(bundle)), m_handle(handle) {}

    BundleInfo m_bundle;
    void* m_handle;
    NP_ShutdownFunc m_shutdown = nullptr;
    NPPluginFuncs m_functions{};
};

}  // namespace quillmar::host
