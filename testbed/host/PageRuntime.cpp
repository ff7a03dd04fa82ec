/*
 * Builds and runs the page's script world on a single duktape heap. The constructor creates the
 * heap and installs browser-like globals whose natives are bound to this object and mostly forward
 * to PageHost. run and evaluate compile and call script and hand uncaught errors to ScriptValues.
 * Timer callbacks are stored in the stash under kTimers, mapped from the host's timer id in
 * m_timerSlots, and run by fireTimer when the host fires them. Teardown releases plug-in objects
 * first, then the browser's own objects, and only then the heap.
 */
#include "testbed/host/PageRuntime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <duktape.h>

#include "testbed/host/BoundNative.h"
#include "testbed/host/SafeScriptCalls.h"

namespace quillmar::host {

namespace {

// Duktape's fatal handler must not return, so the process aborts once the message has been
// flushed.
void fatal(void*, const char* message) {
    std::fprintf(stderr, "quillmar-host: script engine failure: %s\n", message ? message : "");
    std::fflush(stderr);
    std::abort();
}

duk_context* createHeap() {
    // Null allocation functions select duktape's defaults; a heap that cannot be created ends the
    // run through the same fatal path.
    duk_context* ctx = duk_create_heap(nullptr, nullptr, nullptr, nullptr, fatal);
    if (!ctx) fatal(nullptr, "cannot create the script heap");
    return ctx;
}

// navigator.javaEnabled() always answers false.
duk_ret_t javaEnabled(duk_context* ctx) {
    duk_push_false(ctx);
    return 1;
}

}  // namespace

// Members are built in declaration order: the heap first, then the stash, then the proxies and
// values, which take each other by reference.
PageRuntime::PageRuntime(IdentifierTable& identifiers, ObjectRegistry& objects, PageHost& host,
                         const std::string& userAgent, const std::string& pageUrl)
    : m_objects(objects),
      m_host(host),
      m_ctx(createHeap()),
      m_stash(m_ctx),
      m_proxies(m_ctx, m_stash, identifiers, objects, m_values),
      m_values(m_ctx, m_stash, identifiers, objects, host, m_proxies) {
    installGlobals(userAgent, pageUrl);
}

PageRuntime::~PageRuntime() {
    // Script references to plug-in objects are released while the heap still exists, and the
    // browser's objects are freed before the heap their values live in.
    releasePluginObjects();
    // The browser's own objects stand for values of this heap: they go with it, whatever
    // references a plug-in forgot to release.
    m_objects.destroyHostObjects();
    duk_destroy_heap(m_ctx);
}

void PageRuntime::installGlobals(const std::string& userAgent, const std::string& pageUrl) {
    duk_context* ctx = m_ctx;
    // The global object stays at the bottom of the stack for the whole function; window, self, top
    // and parent all point back to it.
    duk_push_global_object(ctx);
    for (const char* name : {"window", "self", "top", "parent"}) {
        duk_push_global_object(ctx);
        duk_put_prop_string(ctx, -2, name);
    }
    putBoundNative<&PageRuntime::nativeConfirm>(ctx, this, "confirm", 1);
    putBoundNative<&PageRuntime::nativeAlert>(ctx, this, "alert", 1);
    // The trailing number is the function's magic: nativeSetTimer reads 1 as repeating, and
    // nativeConsole reads 1 as standard error.
    putBoundNative<&PageRuntime::nativeSetTimer>(ctx, this, "setTimeout", DUK_VARARGS, 0);
    putBoundNative<&PageRuntime::nativeSetTimer>(ctx, this, "setInterval", DUK_VARARGS, 1);
    putBoundNative<&PageRuntime::nativeClearTimer>(ctx, this, "clearTimeout", 1);
    putBoundNative<&PageRuntime::nativeClearTimer>(ctx, this, "clearInterval", 1);

    duk_push_object(ctx);  // console
    putBoundNative<&PageRuntime::nativeConsole>(ctx, this, "log", DUK_VARARGS, 0);
    putBoundNative<&PageRuntime::nativeConsole>(ctx, this, "info", DUK_VARARGS, 0);
    putBoundNative<&PageRuntime::nativeConsole>(ctx, this, "debug", DUK_VARARGS, 0);
    putBoundNative<&PageRuntime::nativeConsole>(ctx, this, "warn", DUK_VARARGS, 1);
    putBoundNative<&PageRuntime::nativeConsole>(ctx, this, "error", DUK_VARARGS, 1);
    duk_put_prop_string(ctx, -2, "console");

    // A single location object is shared. It is put on the global through a dup, document copies
    // it with dup(-2) before document itself goes on the global, and the final pop leaves only the
    // global.
    duk_push_object(ctx);  // location, the same object as window.location and document.location
    duk_push_lstring(ctx, pageUrl.data(), pageUrl.size());
    duk_put_prop_string(ctx, -2, "href");
    duk_dup(ctx, -1);
    duk_put_prop_string(ctx, -3, "location");
    duk_push_object(ctx);  // document
    putBoundNative<&PageRuntime::nativeEmbed>(ctx, this, "embed", 2);
    duk_push_lstring(ctx, pageUrl.data(), pageUrl.size());
    duk_put_prop_string(ctx, -2, "URL");
    duk_dup(ctx, -2);
    duk_put_prop_string(ctx, -2, "location");
    duk_put_prop_string(ctx, -3, "document");
    duk_pop(ctx);  // location

    duk_push_object(ctx);  // navigator
    duk_push_lstring(ctx, userAgent.data(), userAgent.size());
    duk_put_prop_string(ctx, -2, "userAgent");
    duk_push_string(ctx, "MacIntel");
    duk_put_prop_string(ctx, -2, "platform");
    duk_push_string(ctx, "Netscape");
    duk_put_prop_string(ctx, -2, "appName");
    // "Mozilla/X rest" gives "X rest", with the eight characters of "Mozilla/" dropped; any other
    // user agent is used whole.
    const std::string appVersion =
        userAgent.rfind("Mozilla/", 0) == 0 ? userAgent.substr(8) : userAgent;
    duk_push_lstring(ctx, appVersion.data(), appVersion.size());
    duk_put_prop_string(ctx, -2, "appVersion");
    duk_push_string(ctx, "en-US");
    duk_put_prop_string(ctx, -2, "language");
    duk_push_c_function(ctx, javaEnabled, 0);
    duk_put_prop_string(ctx, -2, "javaEnabled");
    duk_put_prop_string(ctx, -2, "navigator");

    duk_push_object(ctx);  // host
    putBoundNative<&PageRuntime::nativeExit>(ctx, this, "exit", 1);
    putBoundNative<&PageRuntime::nativeDestroy>(ctx, this, "destroy", 1);
    duk_put_prop_string(ctx, -2, "host");
    duk_pop(ctx);

    // navigator.plugins and navigator.mimeTypes exist, empty, until setPlugins is called with
    // scanned bundles.
    setPlugins({});
}

// Each call builds new arrays and replaces the old ones, so arrays that script kept from an
// earlier call are not updated.
void PageRuntime::setPlugins(const std::vector<BundleInfo>& plugins) {
    duk_context* ctx = m_ctx;
    duk_push_global_object(ctx);
    duk_get_prop_string(ctx, -1, "navigator");
    duk_push_array(ctx);  // plugins
    duk_push_array(ctx);  // mimeTypes
    // Absolute indexes stay valid while objects are pushed above them.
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
                suffixes += (suffixes.empty() ? "" : ",") + suffix;
            }
            duk_push_object(ctx);
            duk_push_lstring(ctx, type.type.data(), type.type.size());
            duk_put_prop_string(ctx, -2, "type");
            duk_push_lstring(ctx, type.description.data(), type.description.size());
            duk_put_prop_string(ctx, -2, "description");
            duk_push_lstring(ctx, suffixes.data(), suffixes.size());
            duk_put_prop_string(ctx, -2, "suffixes");
            duk_dup(ctx, pluginIndex);
            duk_put_prop_string(ctx, -2, "enabledPlugin");
            duk_push_null(ctx);
            duk_put_prop_index(ctx, pluginIndex, static_cast<duk_uarridx_t>(m));
            // Each MIME type can be reached by name and by position. When two plug-ins list the
            // same type, the name leads to the later entry while both keep their positions;
            // plug-in names at 491 behave the same way.
            duk_dup(ctx, -1);
            duk_put_prop_lstring(ctx, mimeTypesIndex, type.type.data(), type.type.size());
            duk_put_prop_index(ctx, mimeTypesIndex, mimeCount++);
        }
        duk_dup(ctx, pluginIndex);
        duk_put_prop_lstring(ctx, pluginsIndex, plugin.name.data(), plugin.name.size());
        duk_put_prop_index(ctx, pluginsIndex, static_cast<duk_uarridx_t>(i));
    }
    // refresh is a property of the new plugins array, so it is bound again on every call.
    pushBoundNative<&PageRuntime::nativeRefreshPlugins>(ctx, this, 1);
    duk_put_prop_string(ctx, pluginsIndex, "refresh");
    // Stack is [global navigator plugins mimeTypes]; both arrays are put on navigator, then global
    // and navigator are popped.
    duk_put_prop_string(ctx, -3, "mimeTypes");
    duk_put_prop_string(ctx, -2, "plugins");
    duk_pop_2(ctx);
}

// compile consumes the pushed file name with the source and leaves a function or an error; pcall
// replaces it with a result or an error, so exactly one value is popped either way.
bool PageRuntime::run(const std::string& source, const std::string& fileName) {
    duk_push_lstring(m_ctx, fileName.data(), fileName.size());
    if (duk_pcompile_lstring_filename(m_ctx, 0, source.data(), source.size()) != 0 ||
        duk_pcall(m_ctx, 0) != DUK_EXEC_SUCCESS) {
        m_values.reportError(-1);
        duk_pop(m_ctx);
        return false;
    }
    duk_pop(m_ctx);
    return true;
}

bool PageRuntime::evaluate(const std::string& script, NPVariant* result) {
    // "NPN_Evaluate" is the file name shown in error reports; DUK_COMPILE_EVAL makes the last
    // expression's value the result, so "1+2" yields 3.
    duk_push_string(m_ctx, "NPN_Evaluate");
    if (duk_pcompile_lstring_filename(m_ctx, DUK_COMPILE_EVAL, script.data(), script.size()) != 0 ||
        duk_pcall(m_ctx, 0) != DUK_EXEC_SUCCESS) {
        m_values.reportError(-1);
        duk_pop(m_ctx);
        return false;
    }
    if (result) m_values.toVariant(-1, result);
    duk_pop(m_ctx);
    return true;
}

NPObject* PageRuntime::window() {
    // The wrapper is made once and kept. The page holds that reference until releasePluginObjects,
    // and each call adds one more for the caller.
    if (!m_window) {
        duk_push_global_object(m_ctx);
        m_window = m_values.objectFor(-1);
        duk_pop(m_ctx);
    }
    return m_objects.retain(m_window);
}

NPObject* PageRuntime::newElement(const std::string& mimeType,
                                  const PageHost::Attributes& attributes) {
    duk_push_object(m_ctx);
    duk_push_string(m_ctx, "EMBED");
    duk_put_prop_string(m_ctx, -2, "tagName");
    // Attributes are set after tagName and before type, so an attribute named "tagName" replaces
    // "EMBED", while one named "type" is overwritten by mimeType.
    for (const auto& [name, value] : attributes) {
        duk_push_lstring(m_ctx, value.data(), value.size());
        duk_put_prop_lstring(m_ctx, -2, name.data(), name.size());
    }
    duk_push_lstring(m_ctx, mimeType.data(), mimeType.size());
    duk_put_prop_string(m_ctx, -2, "type");
    NPObject* element = m_values.objectFor(-1);
    duk_pop(m_ctx);
    return element;
}

void PageRuntime::setException(const std::string& message) {
    m_proxies.setException(message);
}

void PageRuntime::releasePluginObjects() {
    m_proxies.releaseAll();
    // m_window is cleared, so calling this again, as the destructor does, releases it only once.
    if (m_window) {
        m_objects.release(m_window);
        m_window = nullptr;
    }
}

int PageRuntime::nativeConsole(duk_context* ctx) {
    std::string line;
    const duk_idx_t count = duk_get_top(ctx);
    // Arguments are joined by single spaces: console.log("a", 1) writes "a 1".
    for (duk_idx_t i = 0; i < count; ++i) {
        if (i > 0) line += ' ';
        line += m_values.displayText(i);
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
    const bool answer = m_host.confirm(m_values.stringArgument(0));
    duk_push_boolean(ctx, answer);
    return 1;
}

int PageRuntime::nativeAlert(duk_context*) {
    m_host.alert(m_values.stringArgument(0));
    return 0;
}

int PageRuntime::nativeSetTimer(duk_context* ctx) {
    const bool repeat = duk_get_current_magic(ctx) == 1;
    // Answering -1 makes duktape throw the pushed error in the calling script.
    if (!duk_is_callable(ctx, 0)) {
        duk_push_error_object(ctx, DUK_ERR_TYPE_ERROR, "%s needs a function",
                              repeat ? "setInterval" : "setTimeout");
        return -1;
    }
    const double delay = duk_is_number(ctx, 1) ? duk_get_number(ctx, 1) : 0;
    // [function, argument...] kept together for the call.
    const duk_idx_t count = duk_get_top(ctx);
    duk_push_array(ctx);
    duk_dup(ctx, 0);
    duk_put_prop_index(ctx, -2, 0);
    // Arguments from position 2 go to array slots from 1 on, so setTimeout(f, 10, x, y) keeps [f,
    // x, y].
    for (duk_idx_t i = 2; i < count; ++i) {
        duk_dup(ctx, i);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i - 1));
    }
    const uint32_t slot = m_stash.keep(ScriptStash::kTimers, -1);
    duk_pop(ctx);
    // NaN, infinities and negative delays become 0, 2.7 is truncated to 2 ms, and anything above
    // 1e9 ms is capped.
    const auto milliseconds = std::chrono::milliseconds(
        static_cast<long long>(std::isfinite(delay) && delay > 0 ? std::min(delay, 1e9) : 0));
    const uint32_t id =
        m_host.setTimer(milliseconds, repeat, [this, slot, repeat] { fireTimer(slot, repeat); });
    // Maps the id to its slot, so that clearTimeout can find and drop the stored array.
    m_timerSlots[id] = slot;
    duk_push_uint(ctx, id);
    return 1;
}

void PageRuntime::fireTimer(uint32_t slot, bool repeat) {
    m_stash.push(ScriptStash::kTimers, slot);
    // A slot that was dropped no longer holds the array, and nothing runs.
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
        duk_get_prop_index(m_ctx, -1 - static_cast<duk_idx_t>(i), i);
    }
    // A one-shot timer's slot and id are removed before the call, while the array on the stack
    // still holds the function, so clearTimeout on its own id inside the callback does nothing.
    if (!repeat) {
        m_stash.drop(ScriptStash::kTimers, slot);
        for (auto it = m_timerSlots.begin(); it != m_timerSlots.end(); ++it) {
            if (it->second == slot) {
                m_timerSlots.erase(it);
                break;
            }
        }
    }
    // pcall consumes the function and length - 1 arguments and leaves [array result], or [array
    // error] after reporting; pop_2 clears both.
    if (duk_pcall(m_ctx, static_cast<duk_idx_t>(length - 1)) != DUK_EXEC_SUCCESS) {
        m_values.reportError(-1);
    }
    duk_pop_2(m_ctx);
}

int PageRuntime::nativeClearTimer(duk_context* ctx) {
    // Non-numbers and unknown ids are ignored, including ids of one-shot timers that have already
    // fired.
    if (!duk_is_number(ctx, 0)) return 0;
    const auto id = static_cast<uint32_t>(duk_get_uint(ctx, 0));
    const auto found = m_timerSlots.find(id);
    if (found == m_timerSlots.end()) return 0;
    m_host.clearTimer(id);
    m_stash.drop(ScriptStash::kTimers, found->second);
    m_timerSlots.erase(found);
    return 0;
}

int PageRuntime::nativeEmbed(duk_context* ctx) {
    if (!duk_is_string(ctx, 0)) {
        duk_push_error_object(ctx, DUK_ERR_TYPE_ERROR, "document.embed needs a MIME type");
        return -1;
    }
    const std::string mimeType = m_values.displayText(0);
    PageHost::Attributes attributes;
    if (duk_is_object(ctx, 1)) {
        duk_dup(ctx, 1);
        // Safe calls keep a throwing proxy or getter inside this native. On failure the error is
        // left in place of the key array and popped at 682 the same way.
        if (duk_safe_call(ctx, safeOwnKeys, nullptr, 1, 1) == DUK_EXEC_SUCCESS) {
            const auto length = static_cast<duk_uarridx_t>(duk_get_length(ctx, -1));
            for (duk_uarridx_t i = 0; i < length; ++i) {
                duk_get_prop_index(ctx, -1, i);
                const std::string name = m_values.displayText(-1);
                duk_dup(ctx, 1);
                // Stack is [keys name attrs name]; safeGetProp leaves the value, and pop_2 then
                // drops the value and the name.
                duk_dup(ctx, -2);
                // An attribute whose getter throws is left out.
                if (duk_safe_call(ctx, safeGetProp, nullptr, 2, 1) == DUK_EXEC_SUCCESS) {
                    attributes.emplace_back(name, m_values.displayText(-1));
                }
                duk_pop_2(ctx);
            }
        }
        duk_pop(ctx);
    }
    std::string error;
    NPObject* object = m_host.embed(mimeType, attributes, error);
    // If embedding fails the page gets null and no exception.
    if (!object) {
        duk_push_null(ctx);
        return 1;
    }
    m_values.pushObject(object);
    // embed answered one reference for the caller, which is released once the object has been
    // pushed into script.
    m_objects.release(object);
    return 1;
}

int PageRuntime::nativeExit(duk_context* ctx) {
    const double code = duk_is_number(ctx, 0) ? duk_get_number(ctx, 0) : 0;
    // host.exit(300) gives 255, host.exit(-3) gives 0, NaN or Infinity gives 1, and a non-number
    // gives 0.
    m_host.exit(std::isfinite(code) ? static_cast<int>(std::min(255.0, std::max(0.0, code))) : 1);
    return 0;
}

int PageRuntime::nativeDestroy(duk_context* ctx) {
    bool destroyed = false;
    if (duk_is_object(ctx, 0)) {
        // Only script values that wrap a plug-in object qualify; anything else answers false.
        NPObject* object = m_proxies.objectOfProxy(duk_get_heapptr(ctx, 0));
        if (object) destroyed = m_host.destroyInstanceOf(object);
    }
    duk_push_boolean(ctx, destroyed);
    return 1;
}

int PageRuntime::nativeRefreshPlugins(duk_context*) {
    m_host.reloadPlugins();
    return 0;
}

}  // namespace quillmar::host
