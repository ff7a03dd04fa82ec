// The Linux NPAPI module entry points of the bridge. Listing (NP_GetMIMEDescription,
// NP_GetValue, NP_GetPluginVersion) reads the bundle's Info.plist only; NP_Initialize loads the
// bundle's module. No exception leaves these functions.
#include "testbed/bridge/BridgeInstances.h"
#include "testbed/bridge/BridgeLog.h"
#include "testbed/bridge/BridgedBundle.h"
#include "testbed/bridge/BridgedModule.h"

namespace {

// Runs `body` and turns any exception into `onException`, after one line on standard error; the
// exception's type and message are dropped. `Result` is named explicitly where the fallback is
// `nullptr`, since its own type is `std::nullptr_t` and not the pointer type.
template <typename Result, typename Body>
Result guarded(Result onException, Body&& body) {
    try {
        return body();
    } catch (...) {
        bridge::reportError("unexpected failure inside the bridge");
        return onException;
    }
}

}  // namespace

extern "C" {

NP_EXPORT(NPError) NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs) {
    // Null tables are refused before anything is loaded or caught.
    if (browserFuncs == nullptr || pluginFuncs == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
    return guarded(NPError(NPERR_GENERIC_ERROR), [&] {
        const NPError result = bridge::loadBridgedModule(*browserFuncs);
        // The browser's table is filled only once the module has loaded and initialised; on any
        // failure `pluginFuncs` is left as the browser gave it.
        if (result == NPERR_NO_ERROR) bridge::fillBrowserEntryPoints(*pluginFuncs);
        return result;
    });
}

NP_EXPORT(NPError) NP_Shutdown(void) {
    return guarded(NPError(NPERR_GENERIC_ERROR), [] {
        // Unloading when no module is loaded does nothing, so this always reports success unless
        // something throws.
        bridge::unloadBridgedModule();
        return NPError(NPERR_NO_ERROR);
    });
}

NP_EXPORT(const char*) NP_GetMIMEDescription(void) {
    // The returned pointer is into the cached listing and stays valid while this copy of the
    // bridge is loaded; null when the bundle cannot be listed.
    return guarded<const char*>(nullptr, []() -> const char* {
        const bridge::Listing* listing = bridge::listing();
        return listing ? listing->mimeDescription.c_str() : nullptr;
    });
}

NP_EXPORT(const char*) NP_GetPluginVersion(void) {
    return guarded<const char*>(nullptr, []() -> const char* {
        const bridge::Listing* listing = bridge::listing();
        return listing ? listing->version.c_str() : nullptr;
    });
}

// The first argument is ignored; only the module-wide name and description are answered.
NP_EXPORT(NPError) NP_GetValue(void*, NPPVariable variable, void* value) {
    if (value == nullptr) return NPERR_INVALID_PARAM;
    return guarded(NPError(NPERR_GENERIC_ERROR), [&] {
        const bridge::Listing* listing = bridge::listing();
        // An unreadable bundle makes the whole plug-in invalid, not just this one question.
        if (listing == nullptr) return NPError(NPERR_INVALID_PLUGIN_ERROR);
        switch (variable) {
            case NPPVpluginNameString:
                *static_cast<const char**>(value) = listing->name.c_str();
                return NPError(NPERR_NO_ERROR);
            case NPPVpluginDescriptionString:
                *static_cast<const char**>(value) = listing->description.c_str();
                return NPError(NPERR_NO_ERROR);
            // Any other variable leaves `value` untouched.
            default:
                return NPError(NPERR_GENERIC_ERROR);
        }
    });
}

}  // extern "C"
