#pragma once
// The browser table a Mac module is given: the Linux browser's, except that it answers as a Mac
// browser with the CoreGraphics drawing model and the Cocoa event model, knows nothing of X11,
// and lets a plug-in rescan find the bundles installed since the browser started.
#include "npapi/npfunctions.h"

namespace bridge {

NPNetscapeFuncs macBrowserTable(const NPNetscapeFuncs& linuxBrowser);

}  // namespace bridge
