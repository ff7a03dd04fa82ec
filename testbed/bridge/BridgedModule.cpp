/*
 * Holds the module of one loaded copy of the bridge in a function-local static, filled by the
 * first NP_Initialize and emptied by NP_Shutdown. Loading goes in a fixed order: read the bundle
 * again, dlopen it, look up the three exports, copy the browser table with the Mac-facing
 * overrides, then call the module's NP_Initialize and NP_GetEntryPoints. A failing step writes one
 * line and leaves the record empty again, so a later call starts over.
 */
#include "testbed/bridge/BridgedModule.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "testbed/bridge/BridgeLog.h"
#include "testbed/bridge/BridgedBundle.h"
#include "testbed/bridge/MacBrowserTable.h"

namespace bridge {
namespace {

// Resetting to a fresh `BridgedModule` clears the handle, `shutdown` and every table, so a null
// `handle` afterwards means no module is loaded.
void closeHandle(BridgedModule& module) {
    if (module.handle) dlclose(module.handle);
    module = BridgedModule{};
}

}  // namespace

BridgedModule& bridgedModule() {
    static BridgedModule module;
    return module;
}

NPError loadBridgedModule(const NPNetscapeFuncs& browserFuncs) {
    BridgedModule& module = bridgedModule();
    // A repeated NP_Initialize keeps the module already loaded and reports success without calling
    // the module again.
    if (module.handle) return NPERR_NO_ERROR;

    // The bundle is read again: it may have changed or gone since the browser listed it.
    std::string error;
    const auto bundle = readBridgedBundle(error);
    if (!bundle) {
        reportError("cannot load " + error);
        return NPERR_MODULE_LOAD_FAILED_ERROR;
    }
    module.bundlePath = bundle->path;
    // `RTLD_NOW` resolves every symbol at once, so a missing one fails here rather than in the
    // middle of a call; `RTLD_LOCAL` keeps the module's symbols out of later lookups by other
    // objects.
    module.handle = dlopen(bundle->executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.handle) {
        const char* reason = dlerror();
        reportError("cannot load " + bundle->executable + ": " +
                    (reason ? reason : "unknown error"));
        closeHandle(module);
        return NPERR_MODULE_LOAD_FAILED_ERROR;
    }
    auto initialize = reinterpret_cast<NP_InitializeFunc>(dlsym(module.handle, "NP_Initialize"));
    auto entryPoints =
        reinterpret_cast<NP_GetEntryPointsFunc>(dlsym(module.handle, "NP_GetEntryPoints"));
    auto shutdown = reinterpret_cast<NP_ShutdownFunc>(dlsym(module.handle, "NP_Shutdown"));
    if (!initialize || !entryPoints || !shutdown) {
        reportError(bundle->executable +
                    " is no Mac plug-in module: it lacks NP_Initialize, NP_GetEntryPoints or "
                    "NP_Shutdown");
        closeHandle(module);
        return NPERR_INVALID_PLUGIN_ERROR;
    }

    // Our copy never claims more of the table than both sides have.
    const size_t size = std::min<size_t>(browserFuncs.size, sizeof(NPNetscapeFuncs));
    std::memcpy(&module.browser, &browserFuncs, size);
    module.browser.size = static_cast<uint16_t>(size);
    module.mac = macBrowserTable(module.browser);

    NPError result = initialize(&module.mac);
    if (result != NPERR_NO_ERROR) {
        reportError("NP_Initialize of " + bundle->executable + " failed with error " +
                    std::to_string(result));
        closeHandle(module);
        return result;
    }
    // `shutdown` is recorded only after NP_Initialize succeeded, so `unloadBridgedModule` calls
    // the module's NP_Shutdown only for an initialised module.
    module.shutdown = shutdown;
    module.functions.size = sizeof(NPPluginFuncs);
    result = entryPoints(&module.functions);
    if (result != NPERR_NO_ERROR || !module.functions.newp || !module.functions.destroy) {
        reportError("NP_GetEntryPoints of " + bundle->executable + " failed with error " +
                    std::to_string(result));
        // Unlike the earlier failures, this path goes through NP_Shutdown, because NP_Initialize
        // has already run.
        unloadBridgedModule();
        // If NP_GetEntryPoints reports success but leaves out `newp` or `destroy`, the browser is
        // told the plug-in is invalid.
        return result != NPERR_NO_ERROR ? result : NPERR_INVALID_PLUGIN_ERROR;
    }
    return NPERR_NO_ERROR;
}

void unloadBridgedModule() {
    BridgedModule& module = bridgedModule();
    // With nothing loaded, `shutdown` is null and the reset in `closeHandle` changes nothing.
    if (module.shutdown) module.shutdown();
    closeHandle(module);
}

}  // namespace bridge
