#pragma once
// The per-instance entry points the Linux browser is given. Most are the module's own; these
// stand between: NPP_New asks the browser for a windowless, transparent instance, NPP_SetWindow
// turns the X11 window record into the Mac one, X11 events never reach the module, and the
// XEmbed question is answered for it.
#include "npapi/npfunctions.h"

namespace bridge {

// Fills the browser's table (as far as its size reaches) from the loaded module's.
void fillBrowserEntryPoints(NPPluginFuncs& browserTable);

}  // namespace bridge
