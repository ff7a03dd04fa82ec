// A tiny NPAPI plug-in, built only to pin quillmar-host's side of NPAPI in tests. It writes a
// trace line on standard output for every call the browser makes into it, requests URLs for
// the page, counts its objects, and checks the ownership rules it relies on: strings it gets in
// variants are released with NPN_ReleaseVariantValue, strings it gives are NPN_MemAlloc'd.
//
// Script methods of its object (the page reaches it through document.embed):
//   get(url)               NPN_GetURLNotify; answers the NPError
//   getPlain(url)          NPN_GetURL (no notification)
//   echo(value)            the value back, as a new variant
//   describe(value)        "type:length:hex bytes" of the variant it received
//   callPage(name, ...)    NPN_Invoke on the window; answers the page's result
//   evaluate(script)       NPN_Evaluate on the window
//   setWriteReady(n, k)    NPP_WriteReady answers n, after answering 0 k times
//   setStreamType(type)    the stream type NPP_NewStream asks for (NP_NORMAL, NP_ASFILE, ...)
//   cancelAfter(bytes)     NPN_DestroyStream(NPRES_USER_BREAK) once this many bytes arrived
//   userAgent()            NPN_UserAgent
//   reload()               NPN_ReloadPlugins(false)
//   makeObject()           a new object of this plug-in's class
//   liveObjects()          objects of this plug-in alive now
//   fail(message)          NPN_SetException, then the call fails
//   identifiers()          checks interning and NPN_UTF8FromIdentifier; answers true
//   asyncCall()            NPN_PluginThreadAsyncCall from another thread, and a timer
// Property: "answer" (42).
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "npapi/npfunctions.h"

namespace {

// Copy of the browser's function table, made in NP_Initialize. Every call into the browser in this
// file goes through it, so none may happen before NP_Initialize has succeeded.
NPNetscapeFuncs gBrowser;
// Count of gClass objects alive now. allocate raises it and deallocate lowers it. liveObjects()
// reports it, and so does NP_Shutdown's trace, where a page that released everything shows
// live-objects=0.
int gLiveObjects = 0;

// Per-instance state, created in newInstance and hung on npp->pdata. The script methods set its
// fields and the stream callbacks read them.
struct Instance {
    NPP npp = nullptr;
    NPObject* scriptObject = nullptr;
    NPObject* window = nullptr;
    // Default large enough that WriteReady does not limit delivery until setWriteReady lowers it.
    int32_t writeReady = 0x0fffffff;
    uint16_t streamType = NP_NORMAL;
    // How many more WriteReady calls answer 0 before the stored writeReady is answered again.
    int zeroAnswersLeft = 0;
    // Negative means no cancel is pending. write sets it back to -1 after cancelling, so only one
    // NPN_DestroyStream is issued.
    long cancelAfter = -1;
    // Counts get and getPlain calls and makes each request's notifyData from the count: the first
    // request gets 0x1001, the second 0x1002.
    int requests = 0;
};

// Per-stream bookkeeping kept on stream->pdata from newStream until destroyStream deletes it.
// received is also the offset at which the next write must start.
struct Stream {
    long received = 0;
    int pieces = 0;
};

// Object data: the owning NPP, through which invoke finds the Instance.
struct TestObject : NPObject {
    NPP npp;
};

// Lets the compiler check trace's arguments against its printf-style format.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes one trace line and flushes at once, so the line reaches the test's output even if the
// host exits abruptly.
void trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

// Interns name through the browser on every call. Comparisons with == rely on the browser
// returning the same identifier for the same name.
NPIdentifier id(const char* name) {
    return gBrowser.getstringidentifier(name);
}

// Hands text over in memory from NPN_MemAlloc with an explicit length and no terminating NUL, so
// NULs inside the text survive.
void setString(const std::string& text, NPVariant* result) {
    auto* copy = static_cast<NPUTF8*>(gBrowser.memalloc(static_cast<uint32_t>(text.size())));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    STRINGN_TO_NPVARIANT(copy, text.size(), *result);
}

// Anything but a string yields an empty string. The NPString's length is used, so NULs inside are
// kept.
std::string argString(const NPVariant& value) {
    if (!NPVARIANT_IS_STRING(value)) return std::string();
    return std::string(NPVARIANT_TO_STRING(value).UTF8Characters,
                       NPVARIANT_TO_STRING(value).UTF8Length);
}

// A variant of ours that holds a copy of `value` (strings copied, objects retained).
void copyVariant(const NPVariant& value, NPVariant* result) {
    // Strings are copied into memory of ours and objects retained, so the result stays valid after
    // the caller releases value.
    if (NPVARIANT_IS_STRING(value)) {
        setString(argString(value), result);
    } else if (NPVARIANT_IS_OBJECT(value)) {
        OBJECT_TO_NPVARIANT(gBrowser.retainobject(NPVARIANT_TO_OBJECT(value)), *result);
    } else {
        *result = value;
    }
}

// Example: the bytes ed 95 9c 00 78 become "string:5:ed959c0078", and 2.5 becomes
// "double:2.500000" through std::to_string. Null, void and object give the bare type name.
std::string describe(const NPVariant& value) {
    // Indexed by the variant's type value, so the order must follow NPVariantType.
    static const char* names[] = {"void", "null", "bool", "int32", "double", "string", "object"};
    std::string text = names[value.type];
    if (NPVARIANT_IS_STRING(value)) {
        const std::string bytes = argString(value);
        text += ":" + std::to_string(bytes.size()) + ":";
        // Room for two hex digits and the terminating NUL.
        char hex[4];
        for (unsigned char c : bytes) {
            std::snprintf(hex, sizeof hex, "%02x", c);
            text += hex;
        }
    } else if (NPVARIANT_IS_INT32(value)) {
        text += ":" + std::to_string(NPVARIANT_TO_INT32(value));
    } else if (NPVARIANT_IS_DOUBLE(value)) {
        text += ":" + std::to_string(NPVARIANT_TO_DOUBLE(value));
    } else if (NPVARIANT_IS_BOOLEAN(value)) {
        text += NPVARIANT_TO_BOOLEAN(value) ? ":true" : ":false";
    }
    return text;
}

// Called by NPN_CreateObject. The counter rises for every object of the class, including those
// made by makeObject.
NPObject* allocate(NPP npp, NPClass*) {
    auto* object = new TestObject();
    object->npp = npp;
    ++gLiveObjects;
    return object;
}

// Called by the browser when the last reference is released, which is what brings gLiveObjects
// back down.
void deallocate(NPObject* object) {
    --gLiveObjects;
    delete static_cast<TestObject*>(object);
}

// Trace line the destroy test expects just before the page sees that the object is no longer
// available.
void invalidate(NPObject*) {
    trace("invalidate");
}

const char* kMethods[] = {"get",         "getPlain",  "echo",          "describe",
                          "callPage",    "evaluate",  "setWriteReady", "setStreamType",
                          "cancelAfter", "userAgent", "reload",        "makeObject",
                          "liveObjects", "fail",      "identifiers",   "asyncCall"};

// Compares against interned identifiers, so it answers true exactly for the sixteen names in
// kMethods.
bool hasMethod(NPObject*, NPIdentifier name) {
    for (const char* method : kMethods) {
        if (name == id(method)) return true;
    }
    return false;
}

// After destroyInstance clears pdata this returns null, and invoke on such an object fails.
Instance* instanceOf(NPObject* object) {
    NPP npp = static_cast<TestObject*>(object)->npp;
    return npp ? static_cast<Instance*>(npp->pdata) : nullptr;
}

void onTimer(NPP, uint32_t) {
    trace("timer");
}
void onAsync(void*) {
    trace("async call");
}

bool invoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
            NPVariant* result) {
    // Objects that outlive their instance fail every call.
    Instance* instance = instanceOf(object);
    if (!instance) return false;
    NPP npp = instance->npp;
    // get and getPlain share the argument checks; only get asks for a URLNotify carrying
    // notifyData.
    if (name == id("get") || name == id("getPlain")) {
        if (count != 1 || !NPVARIANT_IS_STRING(args[0])) return false;
        const std::string url = argString(args[0]);
        ++instance->requests;
        // notifyData is a value the browser must hand back unchanged.
        void* notifyData =
            reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 + instance->requests));
        // The NPError becomes the method's result, so an address refused at once shows up in the
        // page's log as a number such as 10 or 1.
        const NPError error = name == id("get")
                                  ? gBrowser.geturlnotify(npp, url.c_str(), nullptr, notifyData)
                                  : gBrowser.geturl(npp, url.c_str(), nullptr);
        trace("request %s notifyData=%p error=%d", url.c_str(), notifyData, error);
        INT32_TO_NPVARIANT(error, *result);
        return true;
    }
    if (name == id("echo")) {
        if (count != 1) return false;
        copyVariant(args[0], result);
        return true;
    }
    if (name == id("describe")) {
        if (count != 1) return false;
        setString(describe(args[0]), result);
        return true;
    }
    if (name == id("callPage")) {
        // The remaining arguments go to the page function unchanged. Without a window object the
        // call fails.
        if (count < 1 || !NPVARIANT_IS_STRING(args[0]) || !instance->window) return false;
        const std::string function = argString(args[0]);
        NPVariant answer;
        VOID_TO_NPVARIANT(answer);
        const bool ok = gBrowser.invoke(npp, instance->window, id(function.c_str()), args + 1,
                                        count - 1, &answer);
        trace("callPage %s ok=%d answer=%s", function.c_str(), ok, describe(answer).c_str());
        // A failed page call is answered as false rather than failing the method, so the page's
        // own log can show it and the script keeps running.
        if (!ok) {
            BOOLEAN_TO_NPVARIANT(false, *result);
            return true;
        }
        // The browser's answer is copied before it is released, since handing it back as is would
        // pass the same string or reference twice.
        copyVariant(answer, result);
        gBrowser.releasevariantvalue(&answer);
        return true;
    }
    if (name == id("evaluate")) {
        if (count != 1 || !NPVARIANT_IS_STRING(args[0]) || !instance->window) return false;
        // Uses the argument's bytes directly; they stay valid for the duration of this call.
        NPString script = NPVARIANT_TO_STRING(args[0]);
        NPVariant answer;
        VOID_TO_NPVARIANT(answer);
        if (!gBrowser.evaluate(npp, instance->window, &script, &answer)) return false;
        copyVariant(answer, result);
        gBrowser.releasevariantvalue(&answer);
        return true;
    }
    if (name == id("setWriteReady")) {
        if (count != 2 || !NPVARIANT_IS_INT32(args[0]) || !NPVARIANT_IS_INT32(args[1]))
            return false;
        // After k zero answers, every WriteReady answers n, and write traces any piece larger than
        // n.
        instance->writeReady = NPVARIANT_TO_INT32(args[0]);
        instance->zeroAnswersLeft = NPVARIANT_TO_INT32(args[1]);
        VOID_TO_NPVARIANT(*result);
        return true;
    }
    if (name == id("setStreamType")) {
        if (count != 1 || !NPVARIANT_IS_INT32(args[0])) return false;
        // Read by each later newStream as the delivery type it asks for.
        instance->streamType = static_cast<uint16_t>(NPVARIANT_TO_INT32(args[0]));
        VOID_TO_NPVARIANT(*result);
        return true;
    }
    if (name == id("cancelAfter")) {
        if (count != 1 || !NPVARIANT_IS_INT32(args[0])) return false;
        // Checked per stream in write: once a stream has received at least this many bytes, the
        // plug-in cancels it.
        instance->cancelAfter = NPVARIANT_TO_INT32(args[0]);
        VOID_TO_NPVARIANT(*result);
        return true;
    }
    if (name == id("userAgent")) {
        setString(gBrowser.uagent(npp), result);
        return true;
    }
    if (name == id("reload")) {
        gBrowser.reloadplugins(false);
        VOID_TO_NPVARIANT(*result);
        return true;
    }
    if (name == id("makeObject")) {
        // The class is taken from the called object, so the new object is another gClass object
        // counted by gLiveObjects, and the caller receives its reference.
        OBJECT_TO_NPVARIANT(gBrowser.createobject(npp, object->_class), *result);
        return true;
    }
    if (name == id("liveObjects")) {
        INT32_TO_NPVARIANT(gLiveObjects, *result);
        return true;
    }
    if (name == id("fail")) {
        // Without exactly one argument the message is "failed". Returning false makes the page see
        // the call throw that message.
        gBrowser.setexception(object, count == 1 ? argString(args[0]).c_str() : "failed");
        return false;
    }
    if (name == id("identifiers")) {
        // Checks several things: names and integers intern to stable identifiers, the two kinds
        // are told apart, and only the string identifier has a UTF-8 name.
        NPIdentifier text = id("answer");
        NPIdentifier number = gBrowser.getintidentifier(7);
        NPUTF8* name8 = gBrowser.utf8fromidentifier(text);
        const bool ok = text == id("answer") && number == gBrowser.getintidentifier(7) &&
                        gBrowser.identifierisstring(text) && !gBrowser.identifierisstring(number) &&
                        gBrowser.intfromidentifier(number) == 7 && name8 &&
                        std::strcmp(name8, "answer") == 0 &&
                        gBrowser.utf8fromidentifier(number) == nullptr;
        // The name came from the browser's allocator, so it goes back through memfree.
        gBrowser.memfree(name8);
        BOOLEAN_TO_NPVARIANT(ok, *result);
        return true;
    }
    if (name == id("asyncCall")) {
        // A one-shot timer after 10 ms, plus a call queued from a second thread that is joined at
        // once. Only the queued callback outlives this method, and the test expects both trace
        // lines before NPP_Destroy.
        gBrowser.scheduletimer(npp, 10, false, onTimer);
        std::thread([npp] { gBrowser.pluginthreadasynccall(npp, onAsync, nullptr); }).join();
        VOID_TO_NPVARIANT(*result);
        return true;
    }
    return false;
}

// "answer" is the only property; the method names are answered by hasMethod instead.
bool hasProperty(NPObject*, NPIdentifier name) {
    return name == id("answer");
}

bool getProperty(NPObject*, NPIdentifier name, NPVariant* result) {
    if (name != id("answer")) return false;
    INT32_TO_NPVARIANT(42, *result);
    return true;
}

// The null entries are the hooks this class leaves out: invokeDefault, setProperty,
// removeProperty, enumerate and construct.
NPClass gClass = {NP_CLASS_STRUCT_VERSION,
                  allocate,
                  deallocate,
                  invalidate,
                  hasMethod,
                  invoke,
                  nullptr,
                  hasProperty,
                  getProperty,
                  nullptr,
                  nullptr,
                  nullptr,
                  nullptr};

// Traces the type, the mode and every attribute pair, then requires CoreGraphics and Cocoa
// support. If either is missing, NPP_New fails, no Instance exists and no NPP_Destroy is traced.
NPError newInstance(NPMIMEType type, NPP npp, uint16_t mode, int16_t argc, char* argn[],
                    char* argv[], NPSavedData*) {
    std::string attributes;
    for (int16_t i = 0; i < argc; ++i) attributes += std::string(" ") + argn[i] + "=" + argv[i];
    trace("NPP_New type=%s mode=%u%s", type, mode, attributes.c_str());
    NPBool supported = false;
    // The drawing model is set before support is queried, and setvalue's answer is not checked.
    gBrowser.setvalue(npp, NPPVpluginDrawingModel,
                      reinterpret_cast<void*>(static_cast<intptr_t>(NPDrawingModelCoreGraphics)));
    if (gBrowser.getvalue(npp, NPNVsupportsCoreGraphicsBool, &supported) != NPERR_NO_ERROR ||
        !supported) {
        trace("no CoreGraphics");
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    }
    supported = false;
    if (gBrowser.getvalue(npp, NPNVsupportsCocoaBool, &supported) != NPERR_NO_ERROR || !supported) {
        trace("no Cocoa");
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    }
    gBrowser.setvalue(npp, NPPVpluginEventModel,
                      reinterpret_cast<void*>(static_cast<intptr_t>(NPEventModelCocoa)));
    // Reached only when both checks pass. The Instance lives until destroyInstance.
    auto* instance = new Instance();
    instance->npp = npp;
    npp->pdata = instance;
    // The window reference obtained here is held until destroyInstance releases it. callPage and
    // evaluate fail without it.
    gBrowser.getvalue(npp, NPNVWindowNPObject, &instance->window);
    return NPERR_NO_ERROR;
}

NPError destroyInstance(NPP npp, NPSavedData**) {
    auto* instance = static_cast<Instance*>(npp->pdata);
    trace("NPP_Destroy");
    // An instance whose NPP_New failed has no state to free.
    if (!instance) return NPERR_NO_ERROR;
    // Releases the reference kept when getValue created the script object and the window
    // reference, so NP_Shutdown can report zero live objects.
    if (instance->scriptObject) gBrowser.releaseobject(instance->scriptObject);
    if (instance->window) gBrowser.releaseobject(instance->window);
    // Cleared before the delete, so instanceOf on surviving objects finds no instance.
    npp->pdata = nullptr;
    delete instance;
    return NPERR_NO_ERROR;
}

NPError setWindow(NPP, NPWindow* window) {
    // Prints "set" only when a native window is given; the sizes are 0 when window is null.
    trace("NPP_SetWindow window=%s size=%ux%u", window && window->window ? "set" : "null",
          window ? window->width : 0, window ? window->height : 0);
    return NPERR_NO_ERROR;
}

NPError newStream(NPP npp, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype) {
    std::string headers = stream->headers ? stream->headers : "(none)";
    // Only the first header line, the status line such as "HTTP/1.1 200 OK", is traced.
    headers = headers.substr(0, headers.find('\n'));
    trace("NPP_NewStream url=%s type=%s end=%u seekable=%d notifyData=%p headers=%s", stream->url,
          type, stream->end, seekable, stream->notifyData, headers.c_str());
    stream->pdata = new Stream();
    *stype = static_cast<Instance*>(npp->pdata)->streamType;
    return NPERR_NO_ERROR;
}

int32_t writeReady(NPP npp, NPStream*) {
    auto* instance = static_cast<Instance*>(npp->pdata);
    // Each zero answer is traced so the tests can count them. After that, the stored value is
    // answered.
    if (instance->zeroAnswersLeft > 0) {
        --instance->zeroAnswersLeft;
        trace("NPP_WriteReady 0");
        return 0;
    }
    return instance->writeReady;
}

int32_t write(NPP npp, NPStream* stream, int32_t offset, int32_t length, void*) {
    auto* instance = static_cast<Instance*>(npp->pdata);
    auto* state = static_cast<Stream*>(stream->pdata);
    // Checks the browser's side: a piece must not exceed the stored WriteReady value and must
    // start where the previous piece ended. A violation only writes a trace line.
    if (length > instance->writeReady) trace("NPP_Write beyond WriteReady: %d", length);
    if (offset != state->received) trace("NPP_Write out of order: %d", offset);
    state->received += length;
    ++state->pieces;
    // Cancels from inside write. The tests then expect exactly one DestroyStream and one
    // URLNotify, both with reason 2.
    if (instance->cancelAfter >= 0 && state->received >= instance->cancelAfter) {
        instance->cancelAfter = -1;
        trace("cancelling");
        gBrowser.destroystream(npp, stream, NPRES_USER_BREAK);
    }
    // Accepts every byte offered.
    return length;
}

// Traces the size of the file on disk, or -1 when no name was given or the file cannot be found.
void streamAsFile(NPP, NPStream*, const char* fileName) {
    struct stat status {};
    const bool found = fileName && stat(fileName, &status) == 0;
    trace("NPP_StreamAsFile size=%ld", found ? static_cast<long>(status.st_size) : -1L);
}

NPError destroyStream(NPP, NPStream* stream, NPReason reason) {
    auto* state = static_cast<Stream*>(stream->pdata);
    // Traces -1 for bytes when the stream has no state.
    trace("NPP_DestroyStream reason=%d bytes=%ld", reason, state ? state->received : -1L);
    delete state;
    stream->pdata = nullptr;
    return NPERR_NO_ERROR;
}

void urlNotify(NPP, const char* url, NPReason reason, void* notifyData) {
    trace("NPP_URLNotify url=%s reason=%d notifyData=%p", url, reason, notifyData);
}

NPError getValue(NPP npp, NPPVariable variable, void* value) {
    // Only the scriptable object is answered; any other query fails.
    if (variable != NPPVpluginScriptableNPObject) return NPERR_GENERIC_ERROR;
    auto* instance = static_cast<Instance*>(npp->pdata);
    // The object is created once per instance and kept. Each query hands out an extra retained
    // reference, which the receiver must release.
    if (!instance->scriptObject) instance->scriptObject = gBrowser.createobject(npp, &gClass);
    *static_cast<NPObject**>(value) = gBrowser.retainobject(instance->scriptObject);
    return NPERR_NO_ERROR;
}

}  // namespace

extern "C" {

NP_EXPORT(NPError) NP_Initialize(NPNetscapeFuncs* browser) {
    // A null or too-short table is rejected before anything is copied.
    if (!browser || browser->size < QM_NPN_MIN_TABLE_SIZE) return NPERR_INVALID_FUNCTABLE_ERROR;
    // Zeroed first, so entries beyond a shorter browser table stay null. Copying at most sizeof
    // gBrowser keeps a longer table from overrunning the copy.
    gBrowser = NPNetscapeFuncs{};
    std::memcpy(&gBrowser, browser, std::min<std::size_t>(browser->size, sizeof gBrowser));
    trace("NP_Initialize");
    return NPERR_NO_ERROR;
}

NP_EXPORT(NPError) NP_GetEntryPoints(NPPluginFuncs* functions) {
    // Rejects a table too short to hold the entries filled in below.
    if (!functions || functions->size < QM_NPP_MIN_TABLE_SIZE) return NPERR_INVALID_FUNCTABLE_ERROR;
    trace("NP_GetEntryPoints");
    // Major version in the high byte, minor in the low byte.
    functions->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    functions->newp = newInstance;
    functions->destroy = destroyInstance;
    functions->setwindow = setWindow;
    functions->newstream = newStream;
    functions->destroystream = destroyStream;
    functions->asfile = streamAsFile;
    functions->writeready = writeReady;
    functions->write = write;
    functions->urlnotify = urlNotify;
    functions->getvalue = getValue;
    return NPERR_NO_ERROR;
}

NP_EXPORT(NPError) NP_Shutdown(void) {
    trace("NP_Shutdown live-objects=%d", gLiveObjects);
    return NPERR_NO_ERROR;
}

// Format type:suffix:description. The tests read the suffix through navigator.mimeTypes.
NP_EXPORT(const char*) NP_GetMIMEDescription(void) {
    return "application/x-quillmar-test:qmt:Quillmar test plug-in";
}

NP_EXPORT(const char*) NP_GetPluginVersion(void) {
    return "1.0";
}

// No plug-in-wide values are answered.
NP_EXPORT(NPError) NP_GetValue(void*, NPPVariable, void*) {
    return NPERR_GENERIC_ERROR;
}

}  // extern "C"
