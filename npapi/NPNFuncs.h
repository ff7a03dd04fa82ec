#pragma once
// The module's copy of the browser's function table. Every call into the browser goes through
// the NPN_* wrappers (declared in npapi/), which read this copy; nothing else calls the
// table directly.
#include "npapi/npfunctions.h"

extern NPNetscapeFuncs NPNFuncs;

// Fills NPNFuncs from the browser's table: size, version and every entry from geturl through
// setexception, except the two Java entries, which stay null. The caller has checked that the
// table reaches through setexception.
void copyBrowserFunctions(const NPNetscapeFuncs& browser);
