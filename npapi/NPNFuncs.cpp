/*
 * Holds one process-wide copy of the browser's function table and wraps each entry in an NPN_*
 * function. copyBrowserFunctions has to run before any wrapper, since every wrapper reads
 * NPNFuncs. Wrappers whose entry came in a later interface version first check the browser's minor
 * version. Every wrapper answers a failure value of its own type, rather than calling through a
 * null entry.
 */
#include "npapi/NPNFuncs.h"

#include <cstring>

// As a global it starts zero-filled, so before copyBrowserFunctions runs every entry is null and
// the version is 0. Each wrapper then returns its failure value, and the version-gated ones return
// NPERR_INCOMPATIBLE_VERSION_ERROR.
NPNetscapeFuncs NPNFuncs;

void copyBrowserFunctions(const NPNetscapeFuncs& browser) {
    // Value-initialised so that every field beyond the copied prefix is zero.
    NPNetscapeFuncs copy{};
    // Everything up to and including setexception; entries past it stay null even if the
    // browser's table is longer, since no call of ours needs them.
    std::memcpy(&copy, &browser, QM_NPN_MIN_TABLE_SIZE);
    // The Java entries are cleared after the copy, so no call through them ever reaches the
    // browser, even though they lie inside the copied range.
    copy.getJavaEnv = nullptr;
    copy.getJavaPeer = nullptr;
    // The whole table is replaced in one assignment, including the size and version read from the
    // browser's bytes.
    NPNFuncs = copy;
}

namespace {

// The low byte of version is the minor number. For example, 0x0016 gives minor 22, which passes
// both the streams gate (8) and the notification gate (9).
int browserMinorVersion() {
    return NPNFuncs.version & 0xff;
}

// A browser may leave an entry empty; calling it would jump to address 0, so an empty entry
// answers the failure value of its kind instead.
template <typename Entry, typename Result, typename... Args>
Result callBrowser(Entry entry, Result whenMissing, Args... args) {
    // The caller casts whenMissing (for example NPError(NPERR_GENERIC_ERROR)) so that Result is
    // deduced as the entry's own return type.
    if (entry == nullptr) return whenMissing;
    return entry(args...);
}

template <typename Entry, typename... Args>
void callBrowserVoid(Entry entry, Args... args) {
    // An entry without a result is simply skipped when missing.
    if (entry != nullptr) entry(args...);
}

}  // namespace

void NPN_Version(int* plugin_major, int* plugin_minor, int* netscape_major, int* netscape_minor) {
    *plugin_major = NP_VERSION_MAJOR;
    *plugin_minor = NP_VERSION_MINOR;
    *netscape_major = NPNFuncs.version >> 8;
    *netscape_minor = NPNFuncs.version & 0xff;
}

NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData) {
    // Requests with completion notification need minor 9 or later. An older browser gets
    // NPERR_INCOMPATIBLE_VERSION_ERROR without the table being read.
    if (browserMinorVersion() < NPVERS_HAS_NOTIFICATION) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return callBrowser(NPNFuncs.geturlnotify, NPError(NPERR_GENERIC_ERROR), instance, url, target,
                       notifyData);
}

NPError NPN_GetURL(NPP instance, const char* url, const char* target) {
    // Plain GetURL has no version gate, so only a missing entry makes it fail.
    return callBrowser(NPNFuncs.geturl, NPError(NPERR_GENERIC_ERROR), instance, url, target);
}

NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target, uint32_t len,
                          const char* buf, NPBool file, void* notifyData) {
    if (browserMinorVersion() < NPVERS_HAS_NOTIFICATION) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return callBrowser(NPNFuncs.posturlnotify, NPError(NPERR_GENERIC_ERROR), instance, url, target,
                       len, buf, file, notifyData);
}

NPError NPN_PostURL(NPP instance, const char* url, const char* target, uint32_t len,
                    const char* buf, NPBool file) {
    return callBrowser(NPNFuncs.posturl, NPError(NPERR_GENERIC_ERROR), instance, url, target, len,
                       buf, file);
}

NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList) {
    return callBrowser(NPNFuncs.requestread, NPError(NPERR_GENERIC_ERROR), stream, rangeList);
}

NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target, NPStream** stream) {
    // Streams the plug-in writes need minor 8 or later, and the same gate guards NPN_Write and
    // NPN_DestroyStream.
    if (browserMinorVersion() < NPVERS_HAS_STREAMOUTPUT) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return callBrowser(NPNFuncs.newstream, NPError(NPERR_GENERIC_ERROR), instance, type, target,
                       stream);
}

int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer) {
    // Write reports failure as -1 bytes, both for a browser that is too old and for a missing
    // entry.
    if (browserMinorVersion() < NPVERS_HAS_STREAMOUTPUT) return -1;
    return callBrowser(NPNFuncs.write, int32_t(-1), instance, stream, len, buffer);
}

NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    if (browserMinorVersion() < NPVERS_HAS_STREAMOUTPUT) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return callBrowser(NPNFuncs.destroystream, NPError(NPERR_GENERIC_ERROR), instance, stream,
                       reason);
}

void NPN_Status(NPP instance, const char* message) {
    callBrowserVoid(NPNFuncs.status, instance, message);
}

const char* NPN_UserAgent(NPP instance) {
    // A missing entry yields a null agent string, so a caller must check it before use.
    return callBrowser(NPNFuncs.uagent, static_cast<const char*>(nullptr), instance);
}

void* NPN_MemAlloc(uint32_t size) {
    // A missing allocator yields null, the same answer as running out of memory.
    return callBrowser(NPNFuncs.memalloc, static_cast<void*>(nullptr), size);
}

void NPN_MemFree(void* ptr) {
    callBrowserVoid(NPNFuncs.memfree, ptr);
}

uint32_t NPN_MemFlush(uint32_t size) {
    // With no entry, zero bytes count as freed.
    return callBrowser(NPNFuncs.memflush, uint32_t(0), size);
}

void NPN_ReloadPlugins(NPBool reloadPages) {
    callBrowserVoid(NPNFuncs.reloadplugins, reloadPages);
}

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
    return callBrowser(NPNFuncs.getvalue, NPError(NPERR_GENERIC_ERROR), instance, variable, value);
}

NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value) {
    return callBrowser(NPNFuncs.setvalue, NPError(NPERR_GENERIC_ERROR), instance, variable, value);
}

void NPN_InvalidateRect(NPP instance, NPRect* invalidRect) {
    callBrowserVoid(NPNFuncs.invalidaterect, instance, invalidRect);
}

void NPN_InvalidateRegion(NPP instance, NPRegion invalidRegion) {
    callBrowserVoid(NPNFuncs.invalidateregion, instance, invalidRegion);
}

void NPN_ForceRedraw(NPP instance) {
    callBrowserVoid(NPNFuncs.forceredraw, instance);
}

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name) {
    // A null identifier is what JsCall::callJS checks for before invoking.
    return callBrowser(NPNFuncs.getstringidentifier, NPIdentifier(nullptr), name);
}

void NPN_GetStringIdentifiers(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers) {
    callBrowserVoid(NPNFuncs.getstringidentifiers, names, nameCount, identifiers);
}

NPIdentifier NPN_GetIntIdentifier(int32_t intid) {
    return callBrowser(NPNFuncs.getintidentifier, NPIdentifier(nullptr), intid);
}

bool NPN_IdentifierIsString(NPIdentifier identifier) {
    // With no entry, every identifier counts as not a string.
    return callBrowser(NPNFuncs.identifierisstring, false, identifier);
}

NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier) {
    return callBrowser(NPNFuncs.utf8fromidentifier, static_cast<NPUTF8*>(nullptr), identifier);
}

int32_t NPN_IntFromIdentifier(NPIdentifier identifier) {
    return callBrowser(NPNFuncs.intfromidentifier, int32_t(0), identifier);
}

NPObject* NPN_CreateObject(NPP npp, NPClass* aClass) {
    return callBrowser(NPNFuncs.createobject, static_cast<NPObject*>(nullptr), npp, aClass);
}

NPObject* NPN_RetainObject(NPObject* npobj) {
    // With no entry, the same object comes back and no reference is taken.
    return callBrowser(NPNFuncs.retainobject, npobj, npobj);
}

void NPN_ReleaseObject(NPObject* npobj) {
    callBrowserVoid(NPNFuncs.releaseobject, npobj);
}

bool NPN_Invoke(NPP npp, NPObject* npobj, NPIdentifier methodName, const NPVariant* args,
                uint32_t argCount, NPVariant* result) {
    // With no entry, this returns false and never touches `result`, so the caller must not release
    // it.
    return callBrowser(NPNFuncs.invoke, false, npp, npobj, methodName, args, argCount, result);
}

bool NPN_InvokeDefault(NPP npp, NPObject* npobj, const NPVariant* args, uint32_t argCount,
                       NPVariant* result) {
    return callBrowser(NPNFuncs.invokeDefault, false, npp, npobj, args, argCount, result);
}

bool NPN_Evaluate(NPP npp, NPObject* npobj, NPString* script, NPVariant* result) {
    return callBrowser(NPNFuncs.evaluate, false, npp, npobj, script, result);
}

bool NPN_GetProperty(NPP npp, NPObject* npobj, NPIdentifier propertyName, NPVariant* result) {
    return callBrowser(NPNFuncs.getproperty, false, npp, npobj, propertyName, result);
}

bool NPN_SetProperty(NPP npp, NPObject* npobj, NPIdentifier propertyName, const NPVariant* value) {
    return callBrowser(NPNFuncs.setproperty, false, npp, npobj, propertyName, value);
}

bool NPN_RemoveProperty(NPP npp, NPObject* npobj, NPIdentifier propertyName) {
    return callBrowser(NPNFuncs.removeproperty, false, npp, npobj, propertyName);
}

bool NPN_HasProperty(NPP npp, NPObject* npobj, NPIdentifier propertyName) {
    return callBrowser(NPNFuncs.hasproperty, false, npp, npobj, propertyName);
}

bool NPN_HasMethod(NPP npp, NPObject* npobj, NPIdentifier methodName) {
    return callBrowser(NPNFuncs.hasmethod, false, npp, npobj, methodName);
}

void NPN_ReleaseVariantValue(NPVariant* variant) {
    callBrowserVoid(NPNFuncs.releasevariantvalue, variant);
}

void NPN_SetException(NPObject* npobj, const NPUTF8* message) {
    callBrowserVoid(NPNFuncs.setexception, npobj, message);
}
