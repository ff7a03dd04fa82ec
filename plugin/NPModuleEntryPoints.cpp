// The module entry points, the only names the Quillmar module exports. The browser finds them by
// name after loading the bundle's executable.
#include <cstdint>

#include "npapi/NPNFuncs.h"
#include "plugin/NPPEntryPoints.h"
#include "plugin/PluginFactory.h"

NPError NP_Initialize(NPNetscapeFuncs* browserFuncs) {
    if (browserFuncs == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
    // The high byte of version is the browser's major version: only a newer major version is
    // refused, and any minor version passes.
    if ((browserFuncs->version >> 8) > NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    // A table shorter than QM_NPN_MIN_TABLE_SIZE is refused before anything is copied from it.
    if (browserFuncs->size < QM_NPN_MIN_TABLE_SIZE) return NPERR_INVALID_FUNCTABLE_ERROR;
    copyBrowserFunctions(*browserFuncs);
    return NPERR_NO_ERROR;
}

NPError NP_GetEntryPoints(NPPluginFuncs* pluginFuncs) {
    // A table shorter than QM_NPP_MIN_TABLE_SIZE is refused, and nothing in it is written.
    if (pluginFuncs == nullptr || pluginFuncs->size < QM_NPP_MIN_TABLE_SIZE) {
        return NPERR_INVALID_FUNCTABLE_ERROR;
    }
    // Packed the way the browser packs its own version: major in the high byte, minor in the low
    // one.
    pluginFuncs->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    pluginFuncs->newp = NPP_New;
    pluginFuncs->destroy = NPP_Destroy;
    pluginFuncs->setwindow = NPP_SetWindow;
    pluginFuncs->newstream = NPP_NewStream;
    pluginFuncs->destroystream = NPP_DestroyStream;
    pluginFuncs->asfile = NPP_StreamAsFile;
    pluginFuncs->writeready = NPP_WriteReady;
    pluginFuncs->write = NPP_Write;
    pluginFuncs->print = NPP_Print;
    pluginFuncs->event = NPP_HandleEvent;
    pluginFuncs->urlnotify = NPP_URLNotify;
    pluginFuncs->javaClass = nullptr;
    pluginFuncs->getvalue = NPP_GetValue;
    pluginFuncs->setvalue = NPP_SetValue;
    return NPERR_NO_ERROR;
}

const char* NP_GetMIMEDescription(void) {
    return PluginFactory::getPluginFactory()->GetMIMEDescription();
}

const char* NP_GetPluginVersion(void) {
    return PluginFactory::getPluginFactory()->GetPluginVersion();
}

// Answers module-wide questions that need no instance, so the instance argument is ignored; the
// two strings come from the plug-in factory.
NPError NP_GetValue(void* /*instance*/, NPPVariable variable, void* value) {
    if (value == nullptr) return NPERR_INVALID_PARAM;
    PluginFactory* factory = PluginFactory::getPluginFactory();
    switch (variable) {
        case NPPVpluginNameString:
            *static_cast<const char**>(value) = factory->GetPluginName();
            return NPERR_NO_ERROR;
        case NPPVpluginDescriptionString:
            *static_cast<const char**>(value) = factory->GetPluginDescription();
            return NPERR_NO_ERROR;
        case NPPVpluginNeedsXEmbed:
            *static_cast<int32_t*>(value) = 1;
            return NPERR_NO_ERROR;
        // Any other variable is not answered at module level and gets NPERR_GENERIC_ERROR, leaving
        // *value untouched.
        default:
            return NPERR_GENERIC_ERROR;
    }
}

// The function table and the factory live as long as the process.
NPError NP_Shutdown(void) {
    return NPERR_NO_ERROR;
}
