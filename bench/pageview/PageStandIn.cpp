/*
 * Provides the NPAPI browser side a manager calls into when no browser is present.
 * installPageStandIn keeps the plug-in list text and passes a table of these callbacks to
 * copyBrowserFunctions, so it must run before a manager is built on pageInstance. The callbacks
 * share file-level state: the list text, the interned identifier names and a single window object
 * whose reference count only goes up and down.
 */
#include "PageStandIn.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "npapi/NPNFuncs.h"
#include "npapi/npfunctions.h"

namespace quillmar_bench {
namespace {

std::string g_pluginList;
// std::set nodes never move on insert, so each identifier pointer stays valid for the process, and
// the same name always yields the same pointer.
std::set<std::string> g_identifiers;
NPObject g_window{};
NPP_t g_instance{};

// Only the window object is answered; every other variable fails with a generic error.
NPError getValue(NPP, NPNVariable variable, void* value) {
    if (variable != NPNVWindowNPObject) return NPERR_GENERIC_ERROR;
    ++g_window.referenceCount;
    *static_cast<NPObject**>(value) = &g_window;
    return NPERR_NO_ERROR;
}

NPIdentifier getStringIdentifier(const NPUTF8* name) {
    return const_cast<char*>(g_identifiers.insert(name).first->c_str());
}

// The caller frees this through memFree, which is free, so strdup's malloc matches.
NPUTF8* utf8FromIdentifier(NPIdentifier identifier) {
    return strdup(static_cast<const char*>(identifier));
}

bool identifierIsString(NPIdentifier) {
    return true;
}

void* memAlloc(uint32_t size) {
    return std::malloc(size);
}

void memFree(void* pointer) {
    std::free(pointer);
}

NPObject* retainObject(NPObject* object) {
    if (object) ++object->referenceCount;
    return object;
}

// The count stops at zero, and g_window is static, so nothing is ever freed here.
void releaseObject(NPObject* object) {
    if (object && object->referenceCount > 0) --object->referenceCount;
}

// Returns a malloc copy of the list, including its terminating NUL, while the variant length
// leaves the NUL out. Any other method succeeds with a void result.
bool invoke(NPP, NPObject*, NPIdentifier method, const NPVariant*, uint32_t, NPVariant* result) {
    if (std::strcmp(static_cast<const char*>(method), "pluginInfo2JSON") == 0) {
        char* text = static_cast<char*>(std::malloc(g_pluginList.size() + 1));
        std::memcpy(text, g_pluginList.c_str(), g_pluginList.size() + 1);
        STRINGN_TO_NPVARIANT(text, static_cast<uint32_t>(g_pluginList.size()), *result);
        return true;
    }
    VOID_TO_NPVARIANT(*result);
    return true;
}

// free matches the malloc in invoke.
void releaseVariantValue(NPVariant* variant) {
    if (NPVARIANT_IS_STRING(*variant))
        std::free(const_cast<NPUTF8*>(NPVARIANT_TO_STRING(*variant).UTF8Characters));
    VOID_TO_NPVARIANT(*variant);
}

}  // namespace

void installPageStandIn(const std::string& pluginList) {
    g_pluginList = pluginList;
    NPNetscapeFuncs table{};
    table.size = sizeof table;
    table.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    table.getvalue = getValue;
    table.getstringidentifier = getStringIdentifier;
    table.utf8fromidentifier = utf8FromIdentifier;
    table.identifierisstring = identifierIsString;
    table.memalloc = memAlloc;
    table.memfree = memFree;
    table.retainobject = retainObject;
    table.releaseobject = releaseObject;
    table.invoke = invoke;
    table.releasevariantvalue = releaseVariantValue;
    copyBrowserFunctions(table);
}

NPP pageInstance() {
    return &g_instance;
}

}  // namespace quillmar_bench
