#pragma once
// The least of a browser a manager needs to process a catalogue outside a browser: a window
// object whose "pluginInfo2JSON" answers a fixed plug-in list and whose other page functions
// do nothing, browser memory from malloc, and identifiers that are their own interned names.
#include <string>

#include "npapi/npapi.h"

namespace quillmar_bench {

// Installs the browser function table (NPNFuncs) for the process; pluginList is what the page
// gives for "pluginInfo2JSON".
void installPageStandIn(const std::string& pluginList);

// The instance handle to make a manager with.
NPP pageInstance();

}  // namespace quillmar_bench
