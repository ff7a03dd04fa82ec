// The browser's NPAPI function table: each NPN_* entry a plug-in calls, answered by the
// current Browser. Entries check what a plug-in passes (unknown instances, dead objects,
// foreign identifiers) and answer an error instead of crashing the browser.
#include <cstring>

#include "testbed/host/Browser.h"
#include "testbed/host/Variants.h"

namespace quillmar::host {
namespace {

// The NPAPI minor version this browser implements: Cocoa events, the asynchronous call,
// timers and the URL redirect entries are all in the table.
constexpr uint16_t kBrowserMinorVersion = 27;

// Each entry looks the browser up again here, so an entry called while no browser is current takes
// its fallback answer (an error, null, false, zero or nothing done) instead of dereferencing null.
Browser* browser() {
    return Browser::current();
}

// An object a plug-in passes: alive and not invalidated, with a class.
bool usable(NPObject* object) {
    // The checks run in order: a browser exists, the pointer is non-null, and the registry knows
    // it as live and not invalidated. Only then is _class read, so a freed or foreign pointer is
    // never dereferenced. An object invalidated when its instance went away fails here, although
    // it may still be alive for retain and release.
    return browser() && object && browser()->objects().isUsable(object) && object->_class;
}

// Names are checked against the table's own set, so a made-up pointer passed as an identifier is
// refused before any class method sees it.
bool knownIdentifier(NPIdentifier name) {
    return browser() && browser()->identifiers().isKnown(name);
}

// getUrl and getUrlNotify share one browser call. The fourth argument says whether the plug-in
// wants a notification, and only the notify form passes its notifyData.
NPError getUrl(NPP npp, const char* url, const char* target) {
    return browser() ? browser()->getUrl(npp, url, target, false, nullptr) : NPERR_GENERIC_ERROR;
}

NPError getUrlNotify(NPP npp, const char* url, const char* target, void* notifyData) {
    return browser() ? browser()->getUrl(npp, url, target, true, notifyData) : NPERR_GENERIC_ERROR;
}

// Every POST is refused, whatever the URL, with a warning naming it; a null URL is shown as empty
// text. postUrlNotify forwards here and drops its notifyData, so it fails the same way.
NPError postUrl(NPP, const char* url, const char*, uint32_t, const char*, NPBool) {
    if (browser()) browser()->warn(std::string("POST is not supported: ") + (url ? url : ""));
    return NPERR_GENERIC_ERROR;
}

NPError postUrlNotify(NPP npp, const char* url, const char* target, uint32_t length,
                      const char* buffer, NPBool file, void*) {
    return postUrl(npp, url, target, length, buffer, file);
}

// Seeking is not offered, nor are streams the plug-in writes to the browser: newStream answers an
// error and write answers -1.
NPError requestRead(NPStream*, NPByteRange*) {
    return NPERR_STREAM_NOT_SEEKABLE;
}

NPError newStream(NPP, NPMIMEType, const char*, NPStream**) {
    return NPERR_GENERIC_ERROR;
}

int32_t write(NPP, NPStream*, int32_t, void*) {
    return -1;
}

NPError destroyStream(NPP npp, NPStream* stream, NPReason reason) {
    return browser() ? browser()->destroyStream(npp, stream, reason) : NPERR_GENERIC_ERROR;
}

void status(NPP npp, const char* message) {
    if (browser()) browser()->status(npp, message);
}

// With no browser the answer is an empty string, never null, so a plug-in can always read it.
const char* userAgent(NPP) {
    return browser() ? browser()->userAgent() : "";
}

// Memory goes through browserAlloc and browserFree, the same pair utf8FromIdentifier uses, so a
// string the browser hands out can be freed with NPN_MemFree.
void* memAlloc(uint32_t size) {
    return browserAlloc(size);
}

void memFree(void* memory) {
    browserFree(memory);
}

// Nothing is freed on request; the answer is always 0 bytes.
uint32_t memFlush(uint32_t) {
    return 0;
}

void reloadPlugins(NPBool reloadPages) {
    if (browser()) browser()->reloadPluginFolder(reloadPages);
}

void* getJavaEnv() {
    return nullptr;
}

void* getJavaPeer(NPP) {
    return nullptr;
}

NPError getValue(NPP npp, NPNVariable variable, void* value) {
    return browser() ? browser()->getValue(npp, variable, value) : NPERR_GENERIC_ERROR;
}

NPError setValue(NPP npp, NPPVariable variable, void* value) {
    return browser() ? browser()->setValue(npp, variable, value) : NPERR_GENERIC_ERROR;
}

// Drawing requests are accepted and ignored.
void invalidateRect(NPP, NPRect*) {}
void invalidateRegion(NPP, NPRegion) {}
void forceRedraw(NPP) {}

// A null name gives a null identifier. Equal names give the same pointer because the table interns
// them.
NPIdentifier getStringIdentifier(const NPUTF8* name) {
    return browser() && name ? browser()->identifiers().forString(name) : nullptr;
}

// Each slot is filled from the matching name, so a null entry in names leaves null in its slot. A
// count of 0 or less writes nothing.
void getStringIdentifiers(const NPUTF8** names, int32_t count, NPIdentifier* identifiers) {
    if (!names || !identifiers) return;
    for (int32_t i = 0; i < count; ++i) identifiers[i] = getStringIdentifier(names[i]);
}

NPIdentifier getIntIdentifier(int32_t value) {
    return browser() ? browser()->identifiers().forInt(value) : nullptr;
}

bool identifierIsString(NPIdentifier identifier) {
    return browser() && browser()->identifiers().isString(identifier);
}

// The name is copied with its terminator into browserAlloc memory that the plug-in then owns and
// frees with NPN_MemFree; "play", for example, takes 5 bytes. An integer or unknown identifier
// gives null.
NPUTF8* utf8FromIdentifier(NPIdentifier identifier) {
    if (!browser() || !browser()->identifiers().isString(identifier)) return nullptr;
    const std::string name = browser()->identifiers().name(identifier);
    auto* copy = static_cast<NPUTF8*>(browserAlloc(static_cast<uint32_t>(name.size() + 1)));
    std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

// INT32_MIN comes back for string identifiers, for unknown ones and when there is no browser.
int32_t intFromIdentifier(NPIdentifier identifier) {
    return browser() ? browser()->identifiers().intValue(identifier) : INT32_MIN;
}

// The new object starts with a reference count of 1, which belongs to the caller, and the registry
// records npp as its owner.
NPObject* createObject(NPP npp, NPClass* aClass) {
    if (!browser() || !aClass) return nullptr;
    return browser()->objects().create(npp, aClass);
}

// With no browser the object comes back unchanged and its count is not touched.
NPObject* retainObject(NPObject* object) {
    return browser() ? browser()->objects().retain(object) : object;
}

void releaseObject(NPObject* object) {
    if (browser()) browser()->objects().release(object);
}

// A null args is refused only when count is above 0, so a call with no arguments may pass null.
// result is set to void before the class runs, so a class that fails without writing still leaves
// a defined value. A class without invoke answers false.
bool invoke(NPP, NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
            NPVariant* result) {
    if (!usable(object) || !knownIdentifier(name) || !result || (count > 0 && !args)) {
        return false;
    }
    VOID_TO_NPVARIANT(*result);
    return object->_class->invoke && object->_class->invoke(object, name, args, count, result);
}

// Same checks as invoke, except there is no name to check.
bool invokeDefault(NPP, NPObject* object, const NPVariant* args, uint32_t count,
                   NPVariant* result) {
    if (!usable(object) || !result || (count > 0 && !args)) return false;
    VOID_TO_NPVARIANT(*result);
    return object->_class->invokeDefault &&
           object->_class->invokeDefault(object, args, count, result);
}

// Unlike the object calls, this needs a page and a live instance. A nonzero UTF8Length needs
// characters, and the length alone bounds the text, so the script needs no terminator. A null
// pointer with length 0 evaluates an empty script.
bool evaluate(NPP npp, NPObject* object, NPString* script, NPVariant* result) {
    if (!browser() || !browser()->page() || !browser()->isLive(npp) || !usable(object) || !script ||
        !result || (!script->UTF8Characters && script->UTF8Length > 0)) {
        return false;
    }
    VOID_TO_NPVARIANT(*result);
    return browser()->page()->evaluate(
        std::string(script->UTF8Characters ? script->UTF8Characters : "", script->UTF8Length),
        result);
}

// Same pattern as invoke: result is voided first, and a class without getProperty answers false.
bool getProperty(NPP, NPObject* object, NPIdentifier name, NPVariant* result) {
    if (!usable(object) || !knownIdentifier(name) || !result) return false;
    VOID_TO_NPVARIANT(*result);
    return object->_class->getProperty && object->_class->getProperty(object, name, result);
}

// value is input only, so nothing is cleared before the class runs.
bool setProperty(NPP, NPObject* object, NPIdentifier name, const NPVariant* value) {
    if (!usable(object) || !knownIdentifier(name) || !value) return false;
    return object->_class->setProperty && object->_class->setProperty(object, name, value);
}

bool removeProperty(NPP, NPObject* object, NPIdentifier name) {
    if (!usable(object) || !knownIdentifier(name)) return false;
    return object->_class->removeProperty && object->_class->removeProperty(object, name);
}

bool hasProperty(NPP, NPObject* object, NPIdentifier name) {
    if (!usable(object) || !knownIdentifier(name)) return false;
    return object->_class->hasProperty && object->_class->hasProperty(object, name);
}

bool hasMethod(NPP, NPObject* object, NPIdentifier name) {
    if (!usable(object) || !knownIdentifier(name)) return false;
    return object->_class->hasMethod && object->_class->hasMethod(object, name);
}

// Object values are released through the registry, so an object the registry does not know is
// warned about rather than freed.
void releaseVariantValue(NPVariant* variant) {
    if (browser()) releaseVariant(browser()->objects(), variant);
}

// The object argument is ignored. A null message becomes empty text, and nothing happens without a
// page.
void setException(NPObject*, const NPUTF8* message) {
    if (browser() && browser()->page()) browser()->page()->setException(message ? message : "");
}

void pushPopupsEnabledState(NPP, NPBool) {}
void popPopupsEnabledState(NPP) {}

// An NPClass declaring an older structVersion may end before its enumerate and construct fields,
// so the version is checked before those fields are read.
bool enumerate(NPP, NPObject* object, NPIdentifier** names, uint32_t* count) {
    if (!usable(object) || !names || !count) return false;
    if (object->_class->structVersion < NP_CLASS_STRUCT_VERSION_ENUM ||
        !object->_class->enumerate) {
        return false;
    }
    return object->_class->enumerate(object, names, count);
}

void pluginThreadAsyncCall(NPP npp, void (*function)(void*), void* userData) {
    if (browser()) browser()->asyncCall(npp, function, userData);
}

// Checked like invokeDefault, plus the structVersion guard used by enumerate.
bool construct(NPP, NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    if (!usable(object) || !result || (count > 0 && !args)) return false;
    if (object->_class->structVersion < NP_CLASS_STRUCT_VERSION_CTOR ||
        !object->_class->construct) {
        return false;
    }
    VOID_TO_NPVARIANT(*result);
    return object->_class->construct(object, args, count, result);
}

// URL values, authentication, context menus, coordinate conversion, events and focus are not
// supported, and each answers an error or false.
NPError getValueForUrl(NPP, NPNURLVariable, const char*, char**, uint32_t*) {
    return NPERR_GENERIC_ERROR;
}

NPError setValueForUrl(NPP, NPNURLVariable, const char*, const char*, uint32_t) {
    return NPERR_GENERIC_ERROR;
}

NPError getAuthenticationInfo(NPP, const char*, const char*, int32_t, const char*, const char*,
                              char**, uint32_t*, char**, uint32_t*) {
    return NPERR_GENERIC_ERROR;
}

// Without a browser the answer is timer id 0.
uint32_t scheduleTimer(NPP npp, uint32_t interval, NPBool repeat, void (*function)(NPP, uint32_t)) {
    return browser() ? browser()->scheduleTimer(npp, interval, repeat, function) : 0;
}

void unscheduleTimer(NPP npp, uint32_t id) {
    if (browser()) browser()->unscheduleTimer(npp, id);
}

NPError popUpContextMenu(NPP, NPMenu*) {
    return NPERR_GENERIC_ERROR;
}

NPBool convertPoint(NPP, double, double, NPCoordinateSpace, double*, double*, NPCoordinateSpace) {
    return false;
}

NPBool handleEvent(NPP, void*, NPBool) {
    return false;
}

NPBool unfocusInstance(NPP, NPFocusDirection) {
    return false;
}

void urlRedirectResponse(NPP, void*, NPBool) {}

}  // namespace

// The table is value-initialised, so any field not assigned stays null. size tells the plug-in
// which fields exist. version packs the major number in the high byte and 27 in the low byte; a
// major of 0, for example, gives 27.
NPNetscapeFuncs makeBrowserFunctions() {
    NPNetscapeFuncs table{};
    table.size = sizeof(NPNetscapeFuncs);
    table.version = (NP_VERSION_MAJOR << 8) | kBrowserMinorVersion;
    table.geturl = getUrl;
    table.posturl = postUrl;
    table.requestread = requestRead;
    table.newstream = newStream;
    table.write = write;
    table.destroystream = destroyStream;
    table.status = status;
    table.uagent = userAgent;
    table.memalloc = memAlloc;
    table.memfree = memFree;
    table.memflush = memFlush;
    table.reloadplugins = reloadPlugins;
    table.getJavaEnv = getJavaEnv;
    table.getJavaPeer = getJavaPeer;
    table.geturlnotify = getUrlNotify;
    table.posturlnotify = postUrlNotify;
    table.getvalue = getValue;
    table.setvalue = setValue;
    table.invalidaterect = invalidateRect;
    table.invalidateregion = invalidateRegion;
    table.forceredraw = forceRedraw;
    table.getstringidentifier = getStringIdentifier;
    table.getstringidentifiers = getStringIdentifiers;
    table.getintidentifier = getIntIdentifier;
    table.identifierisstring = identifierIsString;
    table.utf8fromidentifier = utf8FromIdentifier;
    table.intfromidentifier = intFromIdentifier;
    table.createobject = createObject;
    table.retainobject = retainObject;
    table.releaseobject = releaseObject;
    table.invoke = invoke;
    table.invokeDefault = invokeDefault;
    table.evaluate = evaluate;
    table.getproperty = getProperty;
    table.setproperty = setProperty;
    table.removeproperty = removeProperty;
    table.hasproperty = hasProperty;
    table.hasmethod = hasMethod;
    table.releasevariantvalue = releaseVariantValue;
    table.setexception = setException;
    table.pushpopupsenabledstate = pushPopupsEnabledState;
    table.poppopupsenabledstate = popPopupsEnabledState;
    table.enumerate = enumerate;
    table.pluginthreadasynccall = pluginThreadAsyncCall;
    table.construct = construct;
    table.getvalueforurl = getValueForUrl;
    table.setvalueforurl = setValueForUrl;
    table.getauthenticationinfo = getAuthenticationInfo;
    table.scheduletimer = scheduleTimer;
    table.unscheduletimer = unscheduleTimer;
    table.popupcontextmenu = popUpContextMenu;
    table.convertpoint = convertPoint;
    table.handleevent = handleEvent;
    table.unfocusinstance = unfocusInstance;
    table.urlredirectresponse = urlRedirectResponse;
    return table;
}

}  // namespace quillmar::host
