/*
 * Implements a recording browser function table for plug-in tests. The constructor fills the
 * NPNetscapeFuncs table with static functions and makes this object the one they reach through
 * active(). Each entry appends a text line to calls, which tests check with called(), and answers
 * from the public settings: the capability flags for getvalue and pageFunctions for invoke on
 * window. memAlloc and memFree keep a count of live allocations, so a test can see whether result
 * strings were released. Only one fake is reachable at a time: a newer constructor replaces the
 * active pointer, and any destructor clears it.
 */
#include "tests/support/FakeBrowser.h"

#include <cstdlib>
#include <cstring>

FakeBrowser* FakeBrowser::s_active = nullptr;

FakeBrowser::FakeBrowser() {
    // The entries are plain functions with no context argument, so they find this object through
    // s_active; all entries but uagent and retainobject dereference it, so the plug-in must call
    // them while this fake is alive.
    s_active = this;
    table.size = sizeof(NPNetscapeFuncs);
    // NPAPI's convention puts the major version in the high byte and the minor in the low byte.
    table.version = (0 << 8) | 27;
    table.getvalue = getValue;
    table.setvalue = setValue;
    table.geturlnotify = getURLNotify;
    table.newstream = newStream;
    table.write = write;
    table.memalloc = memAlloc;
    table.memfree = memFree;
    table.uagent = userAgent;
    table.getstringidentifier = getStringIdentifier;
    table.retainobject = retainObject;
    table.releaseobject = releaseObject;
    table.invoke = invoke;
    table.releasevariantvalue = releaseVariantValue;
    // window starts with no references; the NPNVWindowNPObject query retains it, so a test can
    // compare referenceCount against releaseobject lines to check the balance.
    window.referenceCount = 0;
}

FakeBrowser::~FakeBrowser() {
    s_active = nullptr;
}

FakeBrowser* FakeBrowser::active() {
    return s_active;
}

// Compares whole lines only, e.g. "newstream" or "invoke name int:1", so the arguments must be
// spelled exactly as describe renders them.
bool FakeBrowser::called(const std::string& line) const {
    for (const std::string& call : calls) {
        if (call == line) return true;
    }
    return false;
}

NPVariant FakeBrowser::allocatedString(const std::string& text) {
    // Allocates through memAlloc so the string counts as live browser memory until
    // releaseVariantValue frees it; an empty text still asks for one byte, and because the
    // variant's length stays 0 that byte is never read.
    char* characters = static_cast<char*>(memAlloc(text.size() ? text.size() : 1));
    std::memcpy(characters, text.data(), text.size());
    NPVariant variant;
    STRINGN_TO_NPVARIANT(characters, text.size(), variant);
    return variant;
}

// Renders a variant as call lines show it: an int 7 becomes "int:7" and a string "ab" becomes
// "string:ab". Strings are cut by their length, not a terminator, so embedded NULs are kept; an
// unknown type gives "?".
std::string FakeBrowser::describe(const NPVariant& variant) {
    switch (variant.type) {
        case NPVariantType_Void:
            return "void";
        case NPVariantType_Null:
            return "null";
        case NPVariantType_Bool:
            return variant.value.boolValue ? "true" : "false";
        case NPVariantType_Int32:
            return "int:" + std::to_string(variant.value.intValue);
        case NPVariantType_Double:
            return "double:" + std::to_string(variant.value.doubleValue);
        case NPVariantType_String:
            return "string:" + std::string(variant.value.stringValue.UTF8Characters,
                                           variant.value.stringValue.UTF8Length);
        case NPVariantType_Object:
            return "object";
    }
    return "?";
}

// Records the variable's numeric value, writes the answer through value and returns the configured
// status; the capability flags are written even when the configured result is an error. The window
// query retains window, so the caller owes one releaseobject, and with hasWindow false nothing is
// written.
NPError FakeBrowser::getValue(NPP, NPNVariable variable, void* value) {
    FakeBrowser* self = active();
    self->calls.push_back("getvalue " + std::to_string(variable));
    switch (variable) {
        case NPNVsupportsCoreGraphicsBool:
            *static_cast<NPBool*>(value) = self->supportsCoreGraphics;
            return self->coreGraphicsQueryResult;
        case NPNVsupportsCocoaBool:
            *static_cast<NPBool*>(value) = self->supportsCocoa;
            return self->cocoaQueryResult;
        case NPNVWindowNPObject:
            if (!self->hasWindow) return NPERR_GENERIC_ERROR;
            *static_cast<NPObject**>(value) = retainObject(&self->window);
            return NPERR_NO_ERROR;
        default:
            return NPERR_GENERIC_ERROR;
    }
}

NPError FakeBrowser::setValue(NPP, NPPVariable variable, void* value) {
    active()->calls.push_back("setvalue " + std::to_string(variable) + " " +
                              std::to_string(reinterpret_cast<intptr_t>(value)));
    return NPERR_NO_ERROR;
}

NPError FakeBrowser::getURLNotify(NPP, const char* url, const char*, void*) {
    active()->calls.push_back(std::string("geturlnotify ") + url);
    return NPERR_NO_ERROR;
}

NPError FakeBrowser::newStream(NPP, NPMIMEType, const char*, NPStream**) {
    active()->calls.push_back("newstream");
    return NPERR_NO_ERROR;
}

int32_t FakeBrowser::write(NPP, NPStream*, int32_t len, void*) {
    active()->calls.push_back("write");
    return len;
}

// Each call raises the count and each non-null memFree lowers it, so liveAllocations() back at 0
// means every browser allocation was freed.
void* FakeBrowser::memAlloc(uint32_t size) {
    ++active()->m_liveAllocations;
    return std::malloc(size);
}

void FakeBrowser::memFree(void* pointer) {
    if (pointer == nullptr) return;
    --active()->m_liveAllocations;
    std::free(pointer);
}

const char* FakeBrowser::userAgent(NPP) {
    return "FakeBrowser/1.0";
}

// Interns the name: the first request stores a string in m_identifiers and later ones return the
// same pointer, so identifiers compare equal by address and invoke can read the name back from
// one.
NPIdentifier FakeBrowser::getStringIdentifier(const NPUTF8* name) {
    std::unique_ptr<std::string>& interned = active()->m_identifiers[name];
    if (!interned) interned = std::make_unique<std::string>(name);
    return interned.get();
}

NPObject* FakeBrowser::retainObject(NPObject* object) {
    ++object->referenceCount;
    return object;
}

// Only the count drops; nothing is freed when it reaches zero.
void FakeBrowser::releaseObject(NPObject* object) {
    active()->calls.push_back("releaseobject");
    --object->referenceCount;
}

bool FakeBrowser::invoke(NPP, NPObject* object, NPIdentifier method, const NPVariant* args,
                         uint32_t argCount, NPVariant* result) {
    // The call is recorded before any check, so an invoke on another object or of an unknown name
    // still appears in calls and then returns false.
    FakeBrowser* self = active();
    // The identifier must come from getStringIdentifier, whose identifiers point at interned
    // std::string objects.
    const std::string& name = *static_cast<std::string*>(method);
    std::string line = "invoke " + name;
    std::vector<NPVariant> arguments(args, args + argCount);
    for (const NPVariant& argument : arguments) line += " " + describe(argument);
    self->calls.push_back(line);
    if (object != &self->window) return false;
    auto function = self->pageFunctions.find(name);
    if (function == self->pageFunctions.end()) return false;
    // The result starts void, so a page function that writes nothing still leaves a defined value.
    VOID_TO_NPVARIANT(*result);
    return function->second(arguments, result);
}

// Strings have their characters freed through memFree, which lowers liveAllocations, and objects
// go to releaseObject, which records its own line. The variant is then void, so releasing it again
// records a line but frees nothing.
void FakeBrowser::releaseVariantValue(NPVariant* variant) {
    active()->calls.push_back("releasevariantvalue " + describe(*variant));
    if (NPVARIANT_IS_STRING(*variant)) {
        memFree(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
    } else if (NPVARIANT_IS_OBJECT(*variant)) {
        releaseObject(variant->value.objectValue);
    }
    VOID_TO_NPVARIANT(*variant);
}
