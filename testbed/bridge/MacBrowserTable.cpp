#include "testbed/bridge/MacBrowserTable.h"

#include <cstdint>
#include <filesystem>

#include "testbed/bundles/LinuxPluginFolder.h"
#include "testbed/bridge/BridgeLog.h"
#include "testbed/bridge/BridgedBundle.h"
#include "testbed/bridge/BridgedModule.h"

namespace bridge {
namespace {

NPError answer(void* value, bool yes) {
    *static_cast<NPBool*>(value) = yes;
    return NPERR_NO_ERROR;
}

NPError macGetValue(NPP instance, NPNVariable variable, void* value) {
    if (value == nullptr) return NPERR_INVALID_PARAM;
    switch (variable) {
        case NPNVsupportsCoreGraphicsBool:
        case NPNVsupportsCocoaBool:
            return answer(value, true);
        case NPNVsupportsQuickDrawBool:
        case NPNVsupportsOpenGLBool:
        case NPNVsupportsCoreAnimationBool:
        case NPNVsupportsInvalidatingCoreAnimationBool:
        case NPNVsupportsCarbonBool:
        case NPNVsupportsUpdatedCocoaTextInputBool:
            return answer(value, false);
        case NPNVpluginDrawingModel:
            *static_cast<int*>(value) = NPDrawingModelCoreGraphics;
            return NPERR_NO_ERROR;
        // A Mac browser has no X display, toolkit or XEmbed to offer.
        case NPNVxDisplay:
        case NPNVxtAppContext:
        case NPNVnetscapeWindow:
        case NPNVToolkit:
        case NPNVSupportsXEmbedBool:
            return NPERR_GENERIC_ERROR;
        default:
            break;
    }
    const auto getValue = bridgedModule().browser.getvalue;
    return getValue ? getValue(instance, variable, value) : NPERR_GENERIC_ERROR;
}

NPError macSetValue(NPP instance, NPPVariable variable, void* value) {
    const auto model = reinterpret_cast<intptr_t>(value);
    switch (variable) {
        // The Linux browser draws the windowless instance itself; the module's choice of Mac
        // models is accepted here and goes no further.
        case NPPVpluginDrawingModel:
            return model == NPDrawingModelCoreGraphics ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
        case NPPVpluginEventModel:
            return model == NPEventModelCocoa ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
        default:
            break;
    }
    const auto setValue = bridgedModule().browser.setvalue;
    return setValue ? setValue(instance, variable, value) : NPERR_GENERIC_ERROR;
}

// A Mac browser's rescan reads "/Library/Internet Plug-Ins" as it is now. The Linux browser
// rescans this bridge's folder, so that folder is first brought in step with the Mac folder the
// bundle came from.
void macReloadPlugins(NPBool reloadPages) {
    const std::string bundlePath = bridgedModule().bundlePath;
    const std::string self = ownPath();
    if (!bundlePath.empty() && !self.empty()) {
        const std::filesystem::path macFolder = std::filesystem::path(bundlePath).parent_path();
        const std::filesystem::path linuxFolder = std::filesystem::path(self).parent_path();
        const auto result = testbed::exportPluginFolder(macFolder, linuxFolder, self);
        if (!result.error.empty())
            reportError("cannot refresh the plug-in folder: " + result.error);
    }
    const auto reload = bridgedModule().browser.reloadplugins;
    if (reload) reload(reloadPages);
}

}  // namespace

NPNetscapeFuncs macBrowserTable(const NPNetscapeFuncs& linuxBrowser) {
    NPNetscapeFuncs mac = linuxBrowser;
    mac.getvalue = macGetValue;
    mac.setvalue = macSetValue;
    mac.reloadplugins = macReloadPlugins;
    return mac;
}

}  // namespace bridge
