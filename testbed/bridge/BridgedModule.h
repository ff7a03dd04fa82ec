#pragma once
// The bundle's module as the bridge holds it: opened, initialised with the Mac-facing browser
// table (NP_Initialize, then NP_GetEntryPoints, as a Mac browser does) and, at the end, shut
// down and closed. One per loaded copy of the bridge.
#include <string>

#include "npapi/npfunctions.h"

namespace bridge {

struct BridgedModule {
    void* handle = nullptr;
    NP_ShutdownFunc shutdown = nullptr;
    NPPluginFuncs functions{};  // the module's own entry points
    NPNetscapeFuncs browser{};  // the Linux browser's table, as it gave it
    NPNetscapeFuncs mac{};      // the table the module was given (MacBrowserTable.h)
    std::string bundlePath;
};

BridgedModule& bridgedModule();

// Loads the bundle and initialises its module with `browserFuncs` seen through the Mac-facing
// table. NPERR_NO_ERROR, or the error for the browser with a line on standard error.
NPError loadBridgedModule(const NPNetscapeFuncs& browserFuncs);

// NP_Shutdown of the module, then closes it; nothing when none is loaded.
void unloadBridgedModule();

}  // namespace bridge
