/*
 * Runs a page script in a duktape heap and connects it to NPAPI plug-ins in both directions.
 * Script values handed to a plug-in become ScriptValueObject NPObjects whose class calls come back
 * into the value* methods; plug-in objects handed to script become duktape proxies over an empty
 * target whose traps call the plug-in's NPClass. Both directions keep their duktape values alive
 * in numbered slots of stash sections and map heap pointers to NPObjects, so each value or object
 * is wrapped once. Native globals find the runtime through the heap's udata and throw by returning
 * a negative count; script errors go to PageHost::pageError.
 */
#include "host/PageRuntime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <duktape.h>

#include "host/Variants.h"

namespace quillmar::host {

// A script value handed to a plug-in: the browser's NPObject for it.
struct ScriptValueObject : NPObject {
    // Null once forgetValue has run; every value* method then refuses the call.
    PageRuntime* runtime = nullptr;
    // The key under which the value is kept in the "values" stash section.
    uint32_t slot = 0;
    // The value's duktape heap pointer, the key of its entry in m_values.
    void* heapPointer = nullptr;
    // Set when the value is the global object; calls on it are reported through pageCalled.
    bool isWindow = false;
};

namespace {

// Names of the stash sections and of the shared proxy handler, all created by installGlobals.
const char kValues[] = "values";
const char kWrappers[] = "wrappers";
const char kTimers[] = "timers";
const char kProxyHandler[] = "proxyHandler";

// The runtime was given to duk_create_heap as the allocator's udata, so any native holding only a
// context can get it back here.
PageRuntime* runtimeOf(duk_context* ctx) {
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    return static_cast<PageRuntime*>(functions.udata);
}

// duktape's fatal handler must not return, so the process ends after the message is written.
void fatal(void*, const char* message) {
    std::fprintf(stderr, "quillmar-host: script engine failure: %s\n", message ? message : "");
    std::fflush(stderr);
    std::abort();
}

// Natives reach the runtime through these trampolines, which hold no C++ objects, so that
// duktape's error unwinding (a longjmp) skips no destructor.
#define QM_NATIVE(method)                                \
    duk_ret_t method##Trampoline(duk_context* ctx) {     \
        const int results = runtimeOf(ctx)->method(ctx); \
        if (results < 0) return duk_throw(ctx);          \
        return results;                                  \
    }
// A native that returns a negative count has already pushed an error object; the trampoline throws
// it from outside the runtime's own frames.
QM_NATIVE(nativeConsole)
QM_NATIVE(nativeConfirm)
QM_NATIVE(nativeAlert)
QM_NATIVE(nativeSetTimer)
QM_NATIVE(nativeClearTimer)
QM_NATIVE(nativeEmbed)
QM_NATIVE(nativeExit)
QM_NATIVE(nativeDestroy)
QM_NATIVE(nativeRefreshPlugins)
QM_NATIVE(nativeTrapGet)
QM_NATIVE(nativeTrapSet)
QM_NATIVE(nativeTrapHas)
QM_NATIVE(nativeTrapDelete)
QM_NATIVE(nativeMethodCall)
#undef QM_NATIVE

duk_ret_t pluginObjectToString(duk_context* ctx) {
    // The toString a proxied plug-in object offers when the plug-in has neither a method nor a
    // property of that name.
    duk_push_string(ctx, "[object PluginObject]");
    return 1;
}

// Reports Java as unavailable, whatever plug-ins are loaded.
duk_ret_t javaEnabled(duk_context* ctx) {
    duk_push_false(ctx);
    return 1;
}

// Protected pieces: each runs inside duk_safe_call, so a throwing getter, proxy trap or
// conversion in page script ends up as a result code, not a longjmp through our frames.
duk_ret_t safeIsCallable(duk_context* ctx, void*) {  // [obj key] -> [bool]
    // The key is consumed by the lookup, leaving [obj value]; the boolean pushed last is the one
    // result duk_safe_call keeps.
    duk_get_prop(ctx, -2);
    duk_push_boolean(ctx, duk_is_callable(ctx, -1));
    return 1;
}
duk_ret_t safeHasProp(duk_context* ctx, void*) {  // [obj key] -> [bool]
    duk_push_boolean(ctx, duk_has_prop(ctx, -2));
    return 1;
}
duk_ret_t safeGetProp(duk_context* ctx, void*) {  // [obj key] -> [value]
    duk_get_prop(ctx, -2);
    return 1;
}
duk_ret_t safePutProp(duk_context* ctx, void*) {  // [obj key value] -> []
    duk_put_prop(ctx, -3);
    return 0;
}
duk_ret_t safeDelProp(duk_context* ctx, void*) {  // [obj key] -> [bool]
    duk_push_boolean(ctx, duk_del_prop(ctx, -2));
    return 1;
}
duk_ret_t safeOwnKeys(duk_context* ctx, void*) {  // [obj] -> [array of keys]
    // The enumerator yields each own key; with no value requested duk_next pushes only the key,
    // which put_prop_index consumes, so the array stays just above the enumerator.
    duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
    duk_push_array(ctx);
    duk_uarridx_t index = 0;
    while (duk_next(ctx, -2, 0)) {
        duk_put_prop_index(ctx, -2, index++);
    }
    return 1;
}
duk_ret_t safeJson(duk_context* ctx, void*) {  // [value] -> [text]
    duk_json_encode(ctx, -1);
    return 1;
}

// duktape keeps characters outside the Basic Multilingual Plane as surrogate pairs, each
// written as three bytes (CESU-8); a plug-in expects UTF-8, so pairs are joined into one
// four-byte sequence on the way out.
std::string toUtf8(const char* bytes, std::size_t length) {
    std::string out;
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length;) {
        // A high surrogate is ED A0..AF xx and a low one ED B0..BF xx. For U+1F600, ED A0 BD ED B8
        // 80 decodes to high D83D and low DE00, giving 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // written as F0 9F 98 80. A lone surrogate matches neither test and is copied unchanged.
        if (i + 6 <= length && p[i] == 0xED && (p[i + 1] & 0xF0) == 0xA0 &&
            (p[i + 2] & 0xC0) == 0x80 && p[i + 3] == 0xED && (p[i + 4] & 0xF0) == 0xB0 &&
            (p[i + 5] & 0xC0) == 0x80) {
            const unsigned high = 0xD000u | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            const unsigned low = 0xD000u | ((p[i + 4] & 0x3Fu) << 6) | (p[i + 5] & 0x3Fu);
            const unsigned codePoint = 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
            i += 6;
        } else {
            out.push_back(static_cast<char>(p[i]));
            ++i;
        }
    }
    return out;
}

bool isArrayIndex(const std::string& key) {
    // A canonical decimal index: "0" and "42" qualify, "01", "-1" and "2147483648" do not. At most
    // ten digits keeps strtoll from overflowing before the comparison.
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return false;
    if (key.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::strtoll(key.c_str(), nullptr, 10) <= INT32_MAX;
}

ScriptValueObject* asValue(NPObject* object) {
    return static_cast<ScriptValueObject*>(object);
}

// The allocate hook of the class: fields start empty and valueObjectFor fills them in.
NPObject* allocateValue(NPP, NPClass*) {
    return new ScriptValueObject();
}
// A value object still attached gives up its stash slot and its m_values entry first, so the
// script value can be collected and a later hand-over of the same value makes a new object.
void deallocateValue(NPObject* object) {
    auto* value = asValue(object);
    if (value->runtime) value->runtime->forgetValue(value);
    delete value;
}
// The class hooks below only forward to the runtime the object belongs to.
bool valueHasMethod(NPObject* o, NPIdentifier name) {
    return asValue(o)->runtime->valueHasMethod(asValue(o), name);
}
bool valueInvoke(NPObject* o, NPIdentifier name, const NPVariant* args, uint32_t count,
                 NPVariant* result) {
    return asValue(o)->runtime->valueInvoke(asValue(o), name, args, count, result);
}
bool valueInvokeDefault(NPObject* o, const NPVariant* args, uint32_t count, NPVariant* result) {
    return asValue(o)->runtime->valueInvokeDefault(asValue(o), args, count, result);
}
bool valueHasProperty(NPObject* o, NPIdentifier name) {
    return asValue(o)->runtime->valueHasProperty(asValue(o), name);
}
bool valueGetProperty(NPObject* o, NPIdentifier name, NPVariant* result) {
    return asValue(o)->runtime->valueGetProperty(asValue(o), name, result);
}
bool valueSetProperty(NPObject* o, NPIdentifier name, const NPVariant* value) {
    return asValue(o)->runtime->valueSetProperty(asValue(o), name, value);
}
bool valueRemoveProperty(NPObject* o, NPIdentifier name) {
    return asValue(o)->runtime->valueRemoveProperty(asValue(o), name);
}
bool valueEnumerate(NPObject* o, NPIdentifier** names, uint32_t* count) {
    return asValue(o)->runtime->valueEnumerate(asValue(o), names, count);
}
bool valueConstruct(NPObject* o, const NPVariant* args, uint32_t count, NPVariant* result) {
    return asValue(o)->runtime->valueConstruct(asValue(o), args, count, result);
}

// Fields follow NPClass order; invalidate is left null.
NPClass gScriptValueClass = {
    NP_CLASS_STRUCT_VERSION, allocateValue,    deallocateValue,     nullptr,
    valueHasMethod,          valueInvoke,      valueInvokeDefault,  valueHasProperty,
    valueGetProperty,        valueSetProperty, valueRemoveProperty, valueEnumerate,
    valueConstruct};

// Expects the receiving object on top of the stack; magic lets one native serve several names
// (timer kinds, console streams).
void putFunction(duk_context* ctx, const char* name, duk_c_function function, duk_idx_t args,
                 int magic = 0) {
    duk_push_c_function(ctx, function, args);
    duk_set_magic(ctx, -1, magic);
    duk_put_prop_string(ctx, -2, name);
}

}  // namespace

NPClass* PageRuntime::scriptValueClass() {
    return &gScriptValueClass;
}

// The runtime passes itself as udata so that runtimeOf can find it, and fatal as the handler for
// unrecoverable engine errors.
PageRuntime::PageRuntime(IdentifierTable& identifiers, ObjectRegistry& objects, PageHost& host,
                         const std::string& userAgent, const std::string& pageUrl)
    : m_identifiers(identifiers),
      m_objects(objects),
      m_host(host),
      m_ctx(duk_create_heap(nullptr, nullptr, nullptr, this, fatal)) {
    if (!m_ctx) fatal(nullptr, "cannot create the script heap");
    installGlobals(userAgent, pageUrl);
}

PageRuntime::~PageRuntime() {
    // Runs while the heap still exists, since dropping each wrapper's stash slot touches it;
    // afterwards no plug-in object is held through a proxy.
    releasePluginObjects();
    // The browser's own objects stand for values of this heap: they go with it, whatever
    // references a plug-in forgot to release.
    m_objects.destroyHostObjects();
    duk_destroy_heap(m_ctx);
}

void PageRuntime::installGlobals(const std::string& userAgent, const std::string& pageUrl) {
    duk_context* ctx = m_ctx;
    duk_push_global_stash(ctx);
    // The stash sections come first: every later stashValue writes into one of them.
    for (const char* section : {kValues, kWrappers, kTimers}) {
        duk_push_object(ctx);
        duk_put_prop_string(ctx, -2, section);
    }
    // One handler object with four traps serves every plug-in proxy; the argument counts match
    // what duktape passes each trap, with the target first.
    duk_push_object(ctx);
    putFunction(ctx, "get", nativeTrapGetTrampoline, 3);
    putFunction(ctx, "set", nativeTrapSetTrampoline, 4);
    putFunction(ctx, "has", nativeTrapHasTrampoline, 2);
    putFunction(ctx, "deleteProperty", nativeTrapDeleteTrampoline, 2);
    duk_put_prop_string(ctx, -2, kProxyHandler);
    duk_pop(ctx);

    // The global object stays at -1 while the globals are added and is popped at the end.
    duk_push_global_object(ctx);
    for (const char* name : {"window", "self", "top", "parent"}) {
        duk_push_global_object(ctx);
        duk_put_prop_string(ctx, -2, name);
    }
    putFunction(ctx, "confirm", nativeConfirmTrampoline, 1);
    putFunction(ctx, "alert", nativeAlertTrampoline, 1);
    // Magic 0 makes a one-shot timer, 1 a repeating one; both share nativeSetTimer.
    putFunction(ctx, "setTimeout", nativeSetTimerTrampoline, DUK_VARARGS, 0);
    putFunction(ctx, "setInterval", nativeSetTimerTrampoline, DUK_VARARGS, 1);
    putFunction(ctx, "clearTimeout", nativeClearTimerTrampoline, 1);
    putFunction(ctx, "clearInterval", nativeClearTimerTrampoline, 1);

    duk_push_object(ctx);  // console
    // Magic 0 writes to standard output, 1 to standard error.
    putFunction(ctx, "log", nativeConsoleTrampoline, DUK_VARARGS, 0);
    putFunction(ctx, "info", nativeConsoleTrampoline, DUK_VARARGS, 0);
    putFunction(ctx, "debug", nativeConsoleTrampoline, DUK_VARARGS, 0);
    putFunction(ctx, "warn", nativeConsoleTrampoline, DUK_VARARGS, 1);
    putFunction(ctx, "error", nativeConsoleTrampoline, DUK_VARARGS, 1);
    duk_put_prop_string(ctx, -2, "console");

    duk_push_object(ctx);  // document
    putFunction(ctx, "embed", nativeEmbedTrampoline, 2);
    // document.location is a plain object carrying only href, the page's URL.
    duk_push_object(ctx);
    duk_push_lstring(ctx, pageUrl.data(), pageUrl.size());
    duk_put_prop_string(ctx, -2, "href");
    duk_put_prop_string(ctx, -2, "location");
    duk_put_prop_string(ctx, -2, "document");

    duk_push_object(ctx);  // navigator
    duk_push_lstring(ctx, userAgent.data(), userAgent.size());
    duk_put_prop_string(ctx, -2, "userAgent");
    duk_push_string(ctx, "MacIntel");
    duk_put_prop_string(ctx, -2, "platform");
    duk_push_string(ctx, "Netscape");
    duk_put_prop_string(ctx, -2, "appName");
    // With the default agent, appVersion becomes "5.0 (Macintosh; Intel Mac OS X 10_9_5) ...", the
    // agent without its "Mozilla/" prefix.
    const std::string appVersion =
        userAgent.rfind("Mozilla/", 0) == 0 ? userAgent.substr(8) : userAgent;
    duk_push_lstring(ctx, appVersion.data(), appVersion.size());
    duk_put_prop_string(ctx, -2, "appVersion");
    duk_push_string(ctx, "en-US");
    duk_put_prop_string(ctx, -2, "language");
    putFunction(ctx, "javaEnabled", javaEnabled, 0);
    duk_put_prop_string(ctx, -2, "navigator");

    duk_push_object(ctx);  // host
    putFunction(ctx, "exit", nativeExitTrampoline, 1);
    putFunction(ctx, "destroy", nativeDestroyTrampoline, 1);
    duk_put_prop_string(ctx, -2, "host");
    duk_pop(ctx);

    // Starts with empty navigator.plugins and navigator.mimeTypes, so a page can read them before
    // any plug-in list is set.
    setPlugins({});
}

// Replaces navigator.plugins and navigator.mimeTypes with new arrays on each call. Each plug-in
// object is listed both by index and by name, each MIME type object by index and by type; a
// duplicate name or type overwrites the named entry while every one keeps its index.
void PageRuntime::setPlugins(const std::vector<BundleInfo>& plugins) {
    duk_context* ctx = m_ctx;
    duk_push_global_object(ctx);
    duk_get_prop_string(ctx, -1, "navigator");
    // Stack from here: [global navigator plugins mimeTypes]; the indices are made absolute because
    // more objects are pushed above them.
    duk_push_array(ctx);  // plugins
    duk_push_array(ctx);  // mimeTypes
    const duk_idx_t pluginsIndex = duk_normalize_index(ctx, -2);
    const duk_idx_t mimeTypesIndex = duk_normalize_index(ctx, -1);
    duk_uarridx_t mimeCount = 0;
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        const BundleInfo& plugin = plugins[i];
        duk_push_object(ctx);
        const duk_idx_t pluginIndex = duk_normalize_index(ctx, -1);
        // As WebKit lists a plug-in: no "version" (it lives in the description), and the
        // plug-in's own entries for its MIME types are null; pages reach the types through
        // navigator.mimeTypes[k].enabledPlugin.
        for (auto [name, value] :
             {std::pair{"name", &plugin.name}, std::pair{"filename", &plugin.filename},
              std::pair{"description", &plugin.description}}) {
            duk_push_lstring(ctx, value->data(), value->size());
            duk_put_prop_string(ctx, pluginIndex, name);
        }
        duk_push_uint(ctx, static_cast<duk_uint_t>(plugin.mimeTypes.size()));
        duk_put_prop_string(ctx, pluginIndex, "length");
        for (std::size_t m = 0; m < plugin.mimeTypes.size(); ++m) {
            const MimeTypeInfo& type = plugin.mimeTypes[m];
            std::string suffixes;
            for (const auto& suffix : type.suffixes) {
                // Suffixes are joined with commas: {"swf", "spl"} becomes "swf,spl".
                suffixes += (suffixes.empty() ? "" : ",") + suffix;
            }
            duk_push_object(ctx);
            duk_push_lstring(ctx, type.type.data(), type.type.size());
            duk_put_prop_string(ctx, -2, "type");
            duk_push_lstring(ctx, type.description.data(), type.description.size());
            duk_put_prop_string(ctx, -2, "description");
            duk_push_lstring(ctx, suffixes.data(), suffixes.size());
            duk_put_prop_string(ctx, -2, "suffixes");
            // Each MIME type points back to its plug-in object through enabledPlugin.
            duk_dup(ctx, pluginIndex);
            duk_put_prop_string(ctx, -2, "enabledPlugin");
            duk_push_null(ctx);
            duk_put_prop_index(ctx, pluginIndex, static_cast<duk_uarridx_t>(m));
            // The type object is first stored under its type string, then under its running index
            // across all plug-ins, which consumes it.
            duk_dup(ctx, -1);
            duk_put_prop_lstring(ctx, mimeTypesIndex, type.type.data(), type.type.size());
            duk_put_prop_index(ctx, mimeTypesIndex, mimeCount++);
        }
        duk_dup(ctx, pluginIndex);
        duk_put_prop_lstring(ctx, pluginsIndex, plugin.name.data(), plugin.name.size());
        duk_put_prop_index(ctx, pluginsIndex, static_cast<duk_uarridx_t>(i));
    }
    // refresh lives on the plugins array, as navigator.plugins.refresh().
    duk_push_c_function(ctx, nativeRefreshPluginsTrampoline, 1);
    duk_put_prop_string(ctx, pluginsIndex, "refresh");
    // mimeTypes is stored first because it is on top; navigator sits at -3 then, and at -2 after
    // that store.
    duk_put_prop_string(ctx, -3, "mimeTypes");
    duk_put_prop_string(ctx, -2, "plugins");
    duk_pop_2(ctx);
}

bool PageRuntime::run(const std::string& source, const std::string& fileName) {
    // The compile call reads the file name from the top of the stack and replaces it with the
    // compiled function or an error.
    duk_push_lstring(m_ctx, fileName.data(), fileName.size());
    if (duk_pcompile_lstring_filename(m_ctx, 0, source.data(), source.size()) != 0 ||
        duk_pcall(m_ctx, 0) != DUK_EXEC_SUCCESS) {
        // Compile and run errors alike leave an error value on top, which is reported and popped;
        // nothing is thrown to the caller.
        reportError(-1);
        duk_pop(m_ctx);
        return false;
    }
    duk_pop(m_ctx);
    return true;
}

bool PageRuntime::evaluate(const std::string& script, NPVariant* result) {
    duk_push_string(m_ctx, "NPN_Evaluate");
    // Eval mode makes the script's last expression the call's result, which is converted before it
    // is popped.
    if (duk_pcompile_lstring_filename(m_ctx, DUK_COMPILE_EVAL, script.data(), script.size()) != 0 ||
        duk_pcall(m_ctx, 0) != DUK_EXEC_SUCCESS) {
        reportError(-1);
        duk_pop(m_ctx);
        return false;
    }
    if (result) toVariant(-1, result);
    duk_pop(m_ctx);
    return true;
}

void PageRuntime::reportError(int index) {
    // Turns the value into its stack trace text without letting a conversion error escape.
    const char* text = duk_safe_to_stacktrace(m_ctx, index);
    m_host.pageError(text ? text : "unknown error");
}

// ---- the stash: script values kept alive for the C++ side, by slot number

void PageRuntime::pushSection(const char* name) {
    // Leaves only the section object on top of the stack, above what was there before.
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, name);
    duk_remove(m_ctx, -2);
}

uint32_t PageRuntime::stashValue(const char* section, int index) {
    // Made absolute before pushing the section, which would shift a negative index.
    const duk_idx_t absolute = duk_normalize_index(m_ctx, index);
    // One counter serves all sections, so no two stashed values share a slot number.
    const uint32_t slot = m_nextSlot++;
    pushSection(section);
    duk_dup(m_ctx, absolute);
    duk_put_prop_index(m_ctx, -2, slot);
    duk_pop(m_ctx);
    return slot;
}

void PageRuntime::pushStashed(const char* section, uint32_t slot) {
    pushSection(section);
    // An absent slot pushes undefined; fireTimer relies on that for timers already cleared.
    duk_get_prop_index(m_ctx, -1, slot);
    duk_remove(m_ctx, -2);
}

void PageRuntime::dropStashed(const char* section, uint32_t slot) {
    pushSection(section);
    // Removes the only reference the C++ side held; the value stays alive only if script still
    // refers to it.
    duk_del_prop_index(m_ctx, -1, slot);
    duk_pop(m_ctx);
}

// ---- conversions

void PageRuntime::pushVariant(const NPVariant& variant) {
    switch (variant.type) {
        case NPVariantType_Null:
            duk_push_null(m_ctx);
            break;
        case NPVariantType_Bool:
            duk_push_boolean(m_ctx, variant.value.boolValue);
            break;
        case NPVariantType_Int32:
            duk_push_int(m_ctx, variant.value.intValue);
            break;
        case NPVariantType_Double:
            duk_push_number(m_ctx, variant.value.doubleValue);
            break;
        case NPVariantType_String: {
            const NPString& text = variant.value.stringValue;
            // A string whose character pointer is null becomes the empty string.
            if (text.UTF8Characters) {
                duk_push_lstring(m_ctx, text.UTF8Characters, text.UTF8Length);
            } else {
                duk_push_string(m_ctx, "");
            }
            break;
        }
        case NPVariantType_Object:
            pushObject(variant.value.objectValue);
            break;
        case NPVariantType_Void:
        default:
            duk_push_undefined(m_ctx);
            break;
    }
}

void PageRuntime::pushObject(NPObject* object) {
    // An object the registry no longer knows reaches script as null.
    if (!m_objects.isAlive(object)) {
        duk_push_null(m_ctx);
        return;
    }
    // A value object goes back as the very script value it stands for, so a round trip keeps
    // identity.
    if (object->_class == scriptValueClass()) {
        pushStashed(kValues, asValue(object)->slot);
        return;
    }
    // A plug-in object seen before gets the same proxy again, so script sees one object per
    // NPObject.
    const auto known = m_wrappers.find(object);
    if (known != m_wrappers.end()) {
        pushStashed(kWrappers, known->second.slot);
        return;
    }
    // The target is an empty bare object; every access goes through the shared handler's traps,
    // which receive this target and find the plug-in object through m_wrapperByTarget.
    duk_push_bare_object(m_ctx);
    void* target = duk_get_heapptr(m_ctx, -1);
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, kProxyHandler);
    duk_remove(m_ctx, -2);
    // duk_push_proxy consumes the target and handler, leaving the proxy; the target's pointer
    // stays valid because the proxy keeps it.
    duk_push_proxy(m_ctx, 0);
    void* proxy = duk_get_heapptr(m_ctx, -1);
    const uint32_t slot = stashValue(kWrappers, -1);
    // The wrapper holds its own reference, given back in releasePluginObjects.
    m_objects.retain(object);
    m_wrappers[object] = Wrapper{slot, proxy, target};
    m_wrapperByProxy[proxy] = object;
    m_wrapperByTarget[target] = object;
}

void PageRuntime::toVariant(int index, NPVariant* variant) {
    // The caller owns any reference the variant carries and releases it with releaseVariant.
    const duk_idx_t at = duk_normalize_index(m_ctx, index);
    switch (duk_get_type(m_ctx, at)) {
        case DUK_TYPE_NULL:
            NULL_TO_NPVARIANT(*variant);
            return;
        case DUK_TYPE_BOOLEAN:
            BOOLEAN_TO_NPVARIANT(duk_get_boolean(m_ctx, at), *variant);
            return;
        case DUK_TYPE_NUMBER: {
            // Whole numbers that fit travel as int32, the rest as double.
            const double number = duk_get_number(m_ctx, at);
            // 3 travels as int32 3; 2.5, 2^31 and -0 as doubles. NaN fails the floor test and goes
            // as a double.
            if (std::floor(number) == number && number >= INT32_MIN && number <= INT32_MAX &&
                !(number == 0 && std::signbit(number))) {
                INT32_TO_NPVARIANT(static_cast<int32_t>(number), *variant);
            } else {
                DOUBLE_TO_NPVARIANT(number, *variant);
            }
            return;
        }
        case DUK_TYPE_STRING: {
            duk_size_t length = 0;
            const char* bytes = duk_get_lstring(m_ctx, at, &length);
            setStringVariant(toUtf8(bytes, length), variant);
            return;
        }
        case DUK_TYPE_OBJECT: {
            void* pointer = duk_get_heapptr(m_ctx, at);
            // A proxy hands the plug-in its own object back, with a new reference, rather than
            // wrapping the proxy.
            const auto wrapped = m_wrapperByProxy.find(pointer);
            if (wrapped != m_wrapperByProxy.end()) {
                OBJECT_TO_NPVARIANT(m_objects.retain(wrapped->second), *variant);
                return;
            }
            NPObject* object = valueObjectFor(at);
            if (object) {
                OBJECT_TO_NPVARIANT(object, *variant);
                return;
            }
            break;
        }
        default:
            break;
    }
    // undefined and every type not listed above reach the plug-in as void.
    VOID_TO_NPVARIANT(*variant);
}

// Gives each heap object at most one value object; asking again returns the same one with an extra
// reference. The value is stashed so it lives at least as long as its NPObject.
NPObject* PageRuntime::valueObjectFor(int index) {
    const duk_idx_t at = duk_normalize_index(m_ctx, index);
    void* pointer = duk_get_heapptr(m_ctx, at);
    if (!pointer) return nullptr;
    const auto known = m_values.find(pointer);
    if (known != m_values.end()) return m_objects.retain(known->second);
    NPObject* object = m_objects.create(nullptr, scriptValueClass(), true);
    if (!object) return nullptr;
    auto* value = asValue(object);
    value->runtime = this;
    value->heapPointer = pointer;
    value->slot = stashValue(kValues, at);
    duk_push_global_object(m_ctx);
    // Compared by heap pointer with the global object, so only the real window is marked.
    value->isWindow = duk_get_heapptr(m_ctx, -1) == pointer;
    duk_pop(m_ctx);
    m_values[pointer] = value;
    return object;
}

// Called from deallocateValue; afterwards the object refuses every call.
void PageRuntime::forgetValue(ScriptValueObject* object) {
    dropStashed(kValues, object->slot);
    m_values.erase(object->heapPointer);
    object->runtime = nullptr;
}

// "5" becomes the integer identifier 5, while "05" and "x" stay string identifiers.
NPIdentifier PageRuntime::identifierForKey(const std::string& key) {
    return isArrayIndex(key) ? m_identifiers.forInt(static_cast<int32_t>(std::stoll(key)))
                             : m_identifiers.forString(key);
}

// Strings become UTF-8; plain objects and arrays become JSON ({a:1} gives {"a":1}). Functions and
// plug-in proxies are left out, so a proxy is never encoded through its traps; they and anything
// whose encoding throws or yields no string fall back to ToString.
std::string PageRuntime::displayText(int index) {
    const duk_idx_t at = duk_normalize_index(m_ctx, index);
    duk_size_t length = 0;
    if (duk_is_string(m_ctx, at)) {
        const char* bytes = duk_get_lstring(m_ctx, at, &length);
        return toUtf8(bytes, length);
    }
    if (duk_is_object(m_ctx, at) && !duk_is_function(m_ctx, at) &&
        m_wrapperByProxy.count(duk_get_heapptr(m_ctx, at)) == 0) {
        duk_dup(m_ctx, at);
        if (duk_safe_call(m_ctx, safeJson, nullptr, 1, 1) == DUK_EXEC_SUCCESS &&
            duk_is_string(m_ctx, -1)) {
            const char* bytes = duk_get_lstring(m_ctx, -1, &length);
            std::string text = toUtf8(bytes, length);
            duk_pop(m_ctx);
            return text;
        }
        duk_pop(m_ctx);
    }
    duk_dup(m_ctx, at);
    const char* bytes = duk_safe_to_lstring(m_ctx, -1, &length);
    std::string text = toUtf8(bytes, length);
    duk_pop(m_ctx);
    return text;
}

std::string PageRuntime::stringArgument(int index) {
    // undefined gives "" rather than "undefined", so alert() shows an empty message.
    return duk_is_undefined(m_ctx, index) ? std::string() : displayText(index);
}

// ---- the browser's objects for script values (what a plug-in calls on the window)

bool PageRuntime::valueHasMethod(ScriptValueObject* object, NPIdentifier name) {
    // An identifier this table did not make, or a getter that throws, gives false.
    if (!object->runtime || !m_identifiers.isKnown(name)) return false;
    pushStashed(kValues, object->slot);
    const std::string key = m_identifiers.key(name);
    duk_push_lstring(m_ctx, key.data(), key.size());
    const bool callable = duk_safe_call(m_ctx, safeIsCallable, nullptr, 2, 1) == DUK_EXEC_SUCCESS &&
                          duk_get_boolean(m_ctx, -1);
    duk_pop(m_ctx);
    return callable;
}

bool PageRuntime::valueInvoke(ScriptValueObject* object, NPIdentifier name, const NPVariant* args,
                              uint32_t count, NPVariant* result) {
    if (!object->runtime || !m_identifiers.isKnown(name) || (count > 0 && !args)) return false;
    const std::string key = m_identifiers.key(name);
    // Reported before the method is looked up, so the host sees even calls to functions the page
    // lacks.
    if (object->isWindow) m_host.pageCalled(key, args, count);
    if (!valueHasMethod(object, name)) return false;
    pushStashed(kValues, object->slot);
    // Stack [value key args...]; duk_pcall_prop calls value[key] with the value as this and leaves
    // one result above the value, hence the pop_2.
    const duk_idx_t target = duk_get_top_index(m_ctx);
    duk_push_lstring(m_ctx, key.data(), key.size());
    for (uint32_t i = 0; i < count; ++i) pushVariant(args[i]);
    const bool ok =
        duk_pcall_prop(m_ctx, target, static_cast<duk_idx_t>(count)) == DUK_EXEC_SUCCESS;
    if (ok && result) toVariant(-1, result);
    if (!ok) reportError(-1);
    duk_pop_2(m_ctx);
    return ok;
}

bool PageRuntime::valueInvokeDefault(ScriptValueObject* object, const NPVariant* args,
                                     uint32_t count, NPVariant* result) {
    // Called with undefined as this; the function and arguments are replaced by one result.
    if (!object->runtime || (count > 0 && !args)) return false;
    pushStashed(kValues, object->slot);
    if (!duk_is_callable(m_ctx, -1)) {
        duk_pop(m_ctx);
        return false;
    }
    duk_push_undefined(m_ctx);
    for (uint32_t i = 0; i < count; ++i) pushVariant(args[i]);
    const bool ok = duk_pcall_method(m_ctx, static_cast<duk_idx_t>(count)) == DUK_EXEC_SUCCESS;
    if (ok && result) toVariant(-1, result);
    if (!ok) reportError(-1);
    duk_pop(m_ctx);
    return ok;
}

bool PageRuntime::valueHasProperty(ScriptValueObject* object, NPIdentifier name) {
    if (!object->runtime || !m_identifiers.isKnown(name)) return false;
    pushStashed(kValues, object->slot);
    const std::string key = m_identifiers.key(name);
    duk_push_lstring(m_ctx, key.data(), key.size());
    const bool has = duk_safe_call(m_ctx, safeHasProp, nullptr, 2, 1) == DUK_EXEC_SUCCESS &&
                     duk_get_boolean(m_ctx, -1);
    duk_pop(m_ctx);
    return has;
}

bool PageRuntime::valueGetProperty(ScriptValueObject* object, NPIdentifier name,
                                   NPVariant* result) {
    // A throwing getter makes the call fail with `result` untouched; unlike invoke, the error is
    // not reported to the host.
    if (!object->runtime || !m_identifiers.isKnown(name) || !result) return false;
    pushStashed(kValues, object->slot);
    const std::string key = m_identifiers.key(name);
    duk_push_lstring(m_ctx, key.data(), key.size());
    const bool ok = duk_safe_call(m_ctx, safeGetProp, nullptr, 2, 1) == DUK_EXEC_SUCCESS;
    if (ok) toVariant(-1, result);
    duk_pop(m_ctx);
    return ok;
}

bool PageRuntime::valueSetProperty(ScriptValueObject* object, NPIdentifier name,
                                   const NPVariant* value) {
    if (!object->runtime || !m_identifiers.isKnown(name) || !value) return false;
    pushStashed(kValues, object->slot);
    const std::string key = m_identifiers.key(name);
    duk_push_lstring(m_ctx, key.data(), key.size());
    pushVariant(*value);
    // The protected call consumes all three pushed items and keeps none, so nothing is left to
    // pop.
    return duk_safe_call(m_ctx, safePutProp, nullptr, 3, 0) == DUK_EXEC_SUCCESS;
}

bool PageRuntime::valueRemoveProperty(ScriptValueObject* object, NPIdentifier name) {
    if (!object->runtime || !m_identifiers.isKnown(name)) return false;
    pushStashed(kValues, object->slot);
    const std::string key = m_identifiers.key(name);
    duk_push_lstring(m_ctx, key.data(), key.size());
    // A delete that is refused or throws gives false.
    const bool removed = duk_safe_call(m_ctx, safeDelProp, nullptr, 2, 1) == DUK_EXEC_SUCCESS &&
                         duk_get_boolean(m_ctx, -1);
    duk_pop(m_ctx);
    return removed;
}

bool PageRuntime::valueEnumerate(ScriptValueObject* object, NPIdentifier** names, uint32_t* count) {
    if (!object->runtime || !names || !count) return false;
    pushStashed(kValues, object->slot);
    if (duk_safe_call(m_ctx, safeOwnKeys, nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
        duk_pop(m_ctx);
        return false;
    }
    // Keys that look like array indices become integer identifiers: ["0", "1", "x"] gives int 0,
    // int 1 and string x.
    const auto length = static_cast<uint32_t>(duk_get_length(m_ctx, -1));
    auto* identifiers = static_cast<NPIdentifier*>(
        browserAlloc(static_cast<uint32_t>(sizeof(NPIdentifier) * (length == 0 ? 1 : length))));
    for (uint32_t i = 0; i < length; ++i) {
        duk_get_prop_index(m_ctx, -1, i);
        duk_size_t size = 0;
        const char* key = duk_get_lstring(m_ctx, -1, &size);
        identifiers[i] = identifierForKey(key ? std::string(key, size) : std::string());
        duk_pop(m_ctx);
    }
    duk_pop(m_ctx);
    *names = identifiers;
    *count = length;
    return true;
}

bool PageRuntime::valueConstruct(ScriptValueObject* object, const NPVariant* args, uint32_t count,
                                 NPVariant* result) {
    if (!object->runtime || (count > 0 && !args)) return false;
    pushStashed(kValues, object->slot);
    if (!duk_is_constructable(m_ctx, -1)) {
        duk_pop(m_ctx);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) pushVariant(args[i]);
    const bool ok = duk_pnew(m_ctx, static_cast<duk_idx_t>(count)) == DUK_EXEC_SUCCESS;
    if (ok && result) toVariant(-1, result);
    if (!ok) reportError(-1);
    duk_pop(m_ctx);
    return ok;
}

NPObject* PageRuntime::window() {
    // Made once and kept in m_window with its creation reference; each call hands out an
    // additional reference the caller must release.
    if (!m_window) {
        duk_push_global_object(m_ctx);
        m_window = valueObjectFor(-1);
        duk_pop(m_ctx);
    }
    return m_objects.retain(m_window);
}

NPObject* PageRuntime::newElement(const std::string& mimeType,
                                  const PageHost::Attributes& attributes) {
    // A plain object standing for the element; "type" is set after the attributes, so the MIME
    // type overrides a "type" attribute.
    duk_push_object(m_ctx);
    duk_push_string(m_ctx, "EMBED");
    duk_put_prop_string(m_ctx, -2, "tagName");
    for (const auto& [name, value] : attributes) {
        duk_push_lstring(m_ctx, value.data(), value.size());
        duk_put_prop_lstring(m_ctx, -2, name.data(), name.size());
    }
    duk_push_lstring(m_ctx, mimeType.data(), mimeType.size());
    duk_put_prop_string(m_ctx, -2, "type");
    NPObject* element = valueObjectFor(-1);
    duk_pop(m_ctx);
    return element;
}

void PageRuntime::releasePluginObjects() {
    // The maps are cleared before any release, so code run by a release finds no wrapper for these
    // objects, and traps on surviving proxies then report the object as gone.
    std::vector<NPObject*> held;
    for (auto& [object, wrapper] : m_wrappers) {
        dropStashed(kWrappers, wrapper.slot);
        held.push_back(object);
    }
    m_wrappers.clear();
    m_wrapperByProxy.clear();
    m_wrapperByTarget.clear();
    for (NPObject* object : held) m_objects.release(object);
    if (m_window) {
        m_objects.release(m_window);
        m_window = nullptr;
    }
}

// ---- natives

int PageRuntime::nativeConsole(duk_context* ctx) {
    std::string line;
    // Arguments are joined with single spaces, each shown as displayText renders it.
    const duk_idx_t count = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < count; ++i) {
        if (i > 0) line += ' ';
        line += displayText(i);
    }
    line += '\n';
    // Standard output is shared with the plug-in's trace lines, through the same stdio
    // buffer, so the two stay in the order they were written.
    std::FILE* out = duk_get_current_magic(ctx) == 0 ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
    return 0;
}

int PageRuntime::nativeConfirm(duk_context* ctx) {
    // The host's answer goes back to the page unchanged.
    const bool answer = m_host.confirm(stringArgument(0));
    duk_push_boolean(ctx, answer);
    return 1;
}

int PageRuntime::nativeAlert(duk_context*) {
    m_host.alert(stringArgument(0));
    return 0;
}

int PageRuntime::nativeSetTimer(duk_context* ctx) {
    const bool repeat = duk_get_current_magic(ctx) == 1;
    // Only a function is accepted; a code string such as setTimeout("f()") throws a TypeError.
    if (!duk_is_callable(ctx, 0)) {
        duk_push_error_object(ctx, DUK_ERR_TYPE_ERROR, "%s needs a function",
                              repeat ? "setInterval" : "setTimeout");
        return -1;
    }
    // A missing or non-number delay counts as 0; negative, NaN and infinite delays also become 0,
    // and delays are capped at 1e9 ms.
    const double delay = duk_is_number(ctx, 1) ? duk_get_number(ctx, 1) : 0;
    // [function, argument...] kept together for the call.
    const duk_idx_t count = duk_get_top(ctx);
    duk_push_array(ctx);
    duk_dup(ctx, 0);
    duk_put_prop_index(ctx, -2, 0);
    // Arguments after the delay follow the function: setTimeout(f, 10, a, b) stashes [f, a, b].
    for (duk_idx_t i = 2; i < count; ++i) {
        duk_dup(ctx, i);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i - 1));
    }
    const uint32_t slot = stashValue(kTimers, -1);
    duk_pop(ctx);
    const auto milliseconds = std::chrono::milliseconds(
        static_cast<long long>(std::isfinite(delay) && delay > 0 ? std::min(delay, 1e9) : 0));
    const uint32_t id =
        m_host.setTimer(milliseconds, repeat, [this, slot, repeat] { fireTimer(slot, repeat); });
    // Maps the host's id to the stash slot, for clearTimeout.
    m_timerSlots[id] = slot;
    duk_push_uint(ctx, id);
    return 1;
}

void PageRuntime::fireTimer(uint32_t slot, bool repeat) {
    pushStashed(kTimers, slot);
    // A cleared timer's slot is gone and reads as undefined, so a late firing does nothing.
    if (!duk_is_array(m_ctx, -1)) {
        duk_pop(m_ctx);
        return;
    }
    const auto length = static_cast<duk_uarridx_t>(duk_get_length(m_ctx, -1));
    if (length == 0) {
        duk_pop(m_ctx);
        return;
    }
    // [array] -> [array function argument...]
    for (duk_uarridx_t i = 0; i < length; ++i) {
        // The array moves one place down for each pushed element, hence the shrinking index: the
        // result is [array f a b].
        duk_get_prop_index(m_ctx, -1 - static_cast<duk_idx_t>(i), i);
    }
    // A one-shot timer is forgotten before its call, so the slot is freed even if the function
    // throws, and clearTimeout inside it finds nothing.
    if (!repeat) {
        dropStashed(kTimers, slot);
        for (auto it = m_timerSlots.begin(); it != m_timerSlots.end(); ++it) {
            if (it->second == slot) {
                m_timerSlots.erase(it);
                break;
            }
        }
    }
    // Calls with the remaining elements as arguments; the result and the array are popped
    // together.
    if (duk_pcall(m_ctx, static_cast<duk_idx_t>(length - 1)) != DUK_EXEC_SUCCESS) {
        reportError(-1);
    }
    duk_pop_2(m_ctx);
}

int PageRuntime::nativeClearTimer(duk_context* ctx) {
    // Non-numbers and ids this runtime did not hand out are ignored and never reach the host.
    if (!duk_is_number(ctx, 0)) return 0;
    const auto id = static_cast<uint32_t>(duk_get_uint(ctx, 0));
    const auto found = m_timerSlots.find(id);
    if (found == m_timerSlots.end()) return 0;
    m_host.clearTimer(id);
    dropStashed(kTimers, found->second);
    m_timerSlots.erase(found);
    return 0;
}

int PageRuntime::nativeEmbed(duk_context* ctx) {
    // The MIME type must be a string; the second argument, when an object, supplies the
    // attributes.
    if (!duk_is_string(ctx, 0)) {
        duk_push_error_object(ctx, DUK_ERR_TYPE_ERROR, "document.embed needs a MIME type");
        return -1;
    }
    const std::string mimeType = displayText(0);
    PageHost::Attributes attributes;
    if (duk_is_object(ctx, 1)) {
        duk_dup(ctx, 1);
        if (duk_safe_call(ctx, safeOwnKeys, nullptr, 1, 1) == DUK_EXEC_SUCCESS) {
            const auto length = static_cast<duk_uarridx_t>(duk_get_length(ctx, -1));
            for (duk_uarridx_t i = 0; i < length; ++i) {
                duk_get_prop_index(ctx, -1, i);
                const std::string name = displayText(-1);
                // Stack [keys key] plus the object and key duplicated for the protected get, which
                // leaves [keys key value]; a throwing getter drops only that attribute.
                duk_dup(ctx, 1);
                duk_dup(ctx, -2);
                if (duk_safe_call(ctx, safeGetProp, nullptr, 2, 1) == DUK_EXEC_SUCCESS) {
                    attributes.emplace_back(name, displayText(-1));
                }
                duk_pop_2(ctx);
            }
        }
        duk_pop(ctx);
    }
    std::string error;
    NPObject* object = m_host.embed(mimeType, attributes, error);
    // A refused embed gives script null; the host's error text is not passed on.
    if (!object) {
        duk_push_null(ctx);
        return 1;
    }
    pushObject(object);
    // The wrapper took its own reference in pushObject, so embed's reference is given back.
    m_objects.release(object);
    return 1;
}

int PageRuntime::nativeExit(duk_context* ctx) {
    const double code = duk_is_number(ctx, 0) ? duk_get_number(ctx, 0) : 0;
    // Clamped to 0..255 and truncated: 3.7 gives 3, -5 gives 0, 300 gives 255; a non-number gives
    // 0, NaN and infinities 1.
    m_host.exit(std::isfinite(code) ? static_cast<int>(std::min(255.0, std::max(0.0, code))) : 1);
    return 0;
}

int PageRuntime::nativeDestroy(duk_context* ctx) {
    bool destroyed = false;
    if (duk_is_object(ctx, 0)) {
        // Only a proxy of a plug-in object can name an instance; any other value gives false.
        const auto found = m_wrapperByProxy.find(duk_get_heapptr(ctx, 0));
        if (found != m_wrapperByProxy.end()) destroyed = m_host.destroyInstanceOf(found->second);
    }
    duk_push_boolean(ctx, destroyed);
    return 1;
}

int PageRuntime::nativeRefreshPlugins(duk_context*) {
    m_host.reloadPlugins();
    return 0;
}

// ---- plug-in objects seen from script (proxy traps and their methods)

NPObject* PageRuntime::pluginObjectOfTarget(int index) {
    const auto found = m_wrapperByTarget.find(duk_get_heapptr(m_ctx, index));
    // Traps receive the proxy's target; an unknown target or an object no longer usable counts as
    // gone.
    if (found == m_wrapperByTarget.end() || !m_objects.isUsable(found->second)) return nullptr;
    return found->second;
}

int PageRuntime::pluginGone() {
    duk_push_error_object(m_ctx, DUK_ERR_TYPE_ERROR, "the plug-in object is no longer available");
    return -1;
}

// An exception the plug-in set during the call that just returned: pushed, ready to throw.
int PageRuntime::takePendingException() {
    // Reads the exception stored during the last plug-in call and clears it, so one exception is
    // thrown only once.
    if (!m_hasPendingException) return 0;
    m_hasPendingException = false;
    duk_push_error_object(m_ctx, DUK_ERR_ERROR, "%s", m_pendingException.c_str());
    m_pendingException.clear();
    return -1;
}

int PageRuntime::nativeTrapGet(duk_context* ctx) {
    NPObject* object = pluginObjectOfTarget(0);
    if (!object) return pluginGone();
    // Symbols and other non-string keys read as undefined without asking the plug-in.
    if (duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) {
        duk_push_undefined(ctx);
        return 1;
    }
    const std::string key = displayText(1);
    NPIdentifier name = identifierForKey(key);
    NPClass* aClass = object->_class;
    // Cleared before the plug-in calls, so only an exception raised by these calls is thrown.
    m_hasPendingException = false;
    if (aClass->hasMethod && aClass->hasMethod(object, name)) {
        if (takePendingException() < 0) return -1;
        // Each read makes a new function carrying the target and identifier in hidden properties,
        // so obj.f === obj.f is false.
        duk_push_c_function(ctx, nativeMethodCallTrampoline, DUK_VARARGS);
        duk_dup(ctx, 0);
        duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("target"));
        duk_push_pointer(ctx, name);
        duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("name"));
        return 1;
    }
    if (takePendingException() < 0) return -1;
    // Checked again after each plug-in call, since a call can leave the object unusable.
    if (!m_objects.isUsable(object)) return pluginGone();
    if (aClass->hasProperty && aClass->hasProperty(object, name)) {
        if (takePendingException() < 0) return -1;
        NPVariant value;
        VOID_TO_NPVARIANT(value);
        const bool ok = m_objects.isUsable(object) && aClass->getProperty &&
                        aClass->getProperty(object, name, &value);
        if (takePendingException() < 0) {
            releaseVariant(m_objects, &value);
            return -1;
        }
        if (!ok) {
            duk_push_error_object(ctx, DUK_ERR_ERROR, "Error getting property %s of NPObject.",
                                  key.c_str());
            return -1;
        }
        pushVariant(value);
        releaseVariant(m_objects, &value);
        return 1;
    }
    if (takePendingException() < 0) return -1;
    // Methods and properties come first; toString is only a fallback.
    if (key == "toString") {
        duk_push_c_function(ctx, pluginObjectToString, 0);
        return 1;
    }
    duk_push_undefined(ctx);
    return 1;
}

int PageRuntime::nativeTrapSet(duk_context* ctx) {
    NPObject* object = pluginObjectOfTarget(0);
    if (!object) return pluginGone();
    // A false result is the trap's refusal, which strict-mode script turns into a TypeError.
    if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
        duk_push_false(ctx);
        return 1;
    }
    NPIdentifier name = identifierForKey(displayText(1));
    NPVariant value;
    // The converted value's references are released after the call whatever it returned.
    toVariant(2, &value);
    m_hasPendingException = false;
    const bool ok =
        object->_class->setProperty && object->_class->setProperty(object, name, &value);
    releaseVariant(m_objects, &value);
    if (takePendingException() < 0) return -1;
    duk_push_boolean(ctx, ok);
    return 1;
}

int PageRuntime::nativeTrapHas(duk_context* ctx) {
    NPObject* object = pluginObjectOfTarget(0);
    if (!object) return pluginGone();
    bool has = false;
    if (duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
        NPIdentifier name = identifierForKey(displayText(1));
        NPClass* aClass = object->_class;
        m_hasPendingException = false;
        // True when the plug-in reports a method or a property; symbols are never looked up.
        has = (aClass->hasMethod && aClass->hasMethod(object, name)) ||
              (m_objects.isUsable(object) && aClass->hasProperty &&
               aClass->hasProperty(object, name));
        if (takePendingException() < 0) return -1;
    }
    duk_push_boolean(ctx, has);
    return 1;
}

int PageRuntime::nativeTrapDelete(duk_context* ctx) {
    NPObject* object = pluginObjectOfTarget(0);
    if (!object) return pluginGone();
    bool removed = false;
    if (duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
        NPIdentifier name = identifierForKey(displayText(1));
        m_hasPendingException = false;
        // A class without removeProperty reports nothing removed.
        removed = object->_class->removeProperty && object->_class->removeProperty(object, name);
        if (takePendingException() < 0) return -1;
    }
    duk_push_boolean(ctx, removed);
    return 1;
}

int PageRuntime::nativeMethodCall(duk_context* ctx) {
    // Every argument the method was called with, in order, converted below.
    const duk_idx_t count = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("target"));
    duk_get_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("name"));
    auto name = static_cast<NPIdentifier>(duk_get_pointer(ctx, -1));
    // The target stored at 1609 leads back to the plug-in object, which may have gone since the
    // function was made.
    NPObject* object = pluginObjectOfTarget(-2);
    duk_pop_3(ctx);
    if (!object) return pluginGone();

    std::vector<NPVariant> args(static_cast<std::size_t>(count));
    for (duk_idx_t i = 0; i < count; ++i) toVariant(i, &args[static_cast<std::size_t>(i)]);
    NPVariant result;
    VOID_TO_NPVARIANT(result);
    m_hasPendingException = false;
    const bool ok =
        object->_class->invoke &&
        object->_class->invoke(object, name, args.data(), static_cast<uint32_t>(count), &result);
    for (auto& arg : args) releaseVariant(m_objects, &arg);
    // An exception the plug-in set takes priority over its return value, and the result is
    // released unpushed.
    if (takePendingException() < 0) {
        releaseVariant(m_objects, &result);
        return -1;
    }
    if (!ok) {
        duk_push_error_object(ctx, DUK_ERR_ERROR, "Error calling method %s on NPObject.",
                              m_identifiers.key(name).c_str());
        return -1;
    }
    // pushVariant takes any references it needs, so the plug-in's result is released after it.
    pushVariant(result);
    releaseVariant(m_objects, &result);
    return 1;
}

}  // namespace quillmar::host
