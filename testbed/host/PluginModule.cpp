/*
 * Loads a plug-in bundle's executable and starts it through the NPAPI entry points. It calls
 * NP_Initialize with the browser's function table, then NP_GetEntryPoints into the module's own
 * table, and requires NPP_New and NPP_Destroy. On failure `error` is set and null is returned; the
 * module object is then freed, which closes the library and calls NP_Shutdown only if
 * NP_Initialize had succeeded.
 */
#include "testbed/host/PluginModule.h"

#include <dlfcn.h>

namespace quillmar::host {

std::unique_ptr<PluginModule> PluginModule::load(const BundleInfo& bundle,
                                                 NPNetscapeFuncs* browserFunctions,
                                                 std::string& error) {
    // RTLD_NOW makes unresolved symbols fail at load time, and RTLD_LOCAL keeps one plug-in's
    // exported names from resolving another's.
    void* handle = dlopen(bundle.executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = "cannot load " + bundle.executable + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    // The module exists before the lookups, so every early return below closes the handle through
    // the destructor.
    std::unique_ptr<PluginModule> module(new PluginModule(bundle, handle));

    auto initialize = reinterpret_cast<NP_InitializeFunc>(dlsym(handle, "NP_Initialize"));
    auto getEntryPoints =
        reinterpret_cast<NP_GetEntryPointsFunc>(dlsym(handle, "NP_GetEntryPoints"));
    auto shutdown = reinterpret_cast<NP_ShutdownFunc>(dlsym(handle, "NP_Shutdown"));
    if (!initialize || !getEntryPoints || !shutdown) {
        error = bundle.executable + " lacks NP_Initialize, NP_GetEntryPoints or NP_Shutdown";
        return nullptr;
    }

    NPError result = initialize(browserFunctions);
    if (result != NPERR_NO_ERROR) {
        error =
            "NP_Initialize of " + bundle.filename + " failed with error " + std::to_string(result);
        return nullptr;
    }
    // From here on the module is initialised, so it is shut down whatever happens next.
    module->m_shutdown = shutdown;

    // The plug-in reads size to learn how much of the table it may fill.
    module->m_functions.size = sizeof(NPPluginFuncs);
    result = getEntryPoints(&module->m_functions);
    if (result != NPERR_NO_ERROR) {
        error = "NP_GetEntryPoints of " + bundle.filename + " failed with error " +
                std::to_string(result);
        return nullptr;
    }
    if (!module->m_functions.newp || !module->m_functions.destroy) {
        error = bundle.filename + " gives no NPP_New or NPP_Destroy";
        return nullptr;
    }
    return module;
}

void PluginModule::shutdown() {
    // The pointer is cleared before the call, so a second shutdown, or the destructor after an
    // explicit one, does nothing.
    NP_ShutdownFunc shutdown = m_shutdown;
    m_shutdown = nullptr;
    if (shutdown) shutdown();
}

PluginModule::~PluginModule() {
    shutdown();
    dlclose(m_handle);
}

}  // namespace quillmar::host
