/*
 * Each NPObject gets one duktape proxy over an empty target, and all proxies share one handler
 * kept in the global stash. The proxy is kept in the stash's wrappers section and recorded three
 * ways: by object, by proxy pointer and by target pointer. The traps find the object through the
 * target, check that it is usable, reset the pending exception, call its NPClass and then throw
 * any exception the plug-in set. Methods read as functions that carry the target and identifier,
 * and the object is looked up again when they are called.
 */
#include "testbed/host/PluginObjectProxies.h"

#include <vector>

#include <duktape.h>

#include "testbed/host/BoundNative.h"
#include "testbed/host/ScriptValues.h"
#include "testbed/host/Variants.h"

namespace quillmar::host {

namespace {

const char kProxyHandler[] = "proxyHandler";

duk_ret_t pluginObjectToString(duk_context* ctx) {
    duk_push_string(ctx, "[object PluginObject]");
    return 1;
}

}  // namespace

PluginObjectProxies::PluginObjectProxies(duk_context* ctx, ScriptStash& stash,
                                         IdentifierTable& identifiers, ObjectRegistry& objects,
                                         ScriptValues& values)
    : m_ctx(ctx), m_stash(stash), m_identifiers(identifiers), m_objects(objects), m_values(values) {
    duk_push_global_stash(ctx);
    duk_push_object(ctx);
    // Each trap is a native bound to this instance, given the argument count duktape passes it:
    // get takes target, key and receiver, set adds the value, and has and deleteProperty take
    // target and key.
    putBoundNative<&PluginObjectProxies::trapGet>(ctx, this, "get", 3);
    putBoundNative<&PluginObjectProxies::trapSet>(ctx, this, "set", 4);
    putBoundNative<&PluginObjectProxies::trapHas>(ctx, this, "has", 2);
    putBoundNative<&PluginObjectProxies::trapDelete>(ctx, this, "deleteProperty", 2);
    duk_put_prop_string(ctx, -2, kProxyHandler);
    duk_pop(ctx);
}

void PluginObjectProxies::push(NPObject* object) {
    const auto known = m_proxies.find(object);
    if (known != m_proxies.end()) {
        m_stash.push(ScriptStash::kWrappers, known->second.slot);
        return;
    }
    // An empty object with no prototype serves as the target; only its heap pointer matters, as
    // the key into m_byTarget.
    duk_push_bare_object(m_ctx);
    void* target = duk_get_heapptr(m_ctx, -1);
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, kProxyHandler);
    // The stack is now [target handler]; duk_push_proxy replaces both with the proxy.
    duk_remove(m_ctx, -2);
    duk_push_proxy(m_ctx, 0);
    void* proxy = duk_get_heapptr(m_ctx, -1);
    // Keeping the proxy in the stash holds it alive, so later pushes of this NPObject give script
    // the same object until releaseAll drops it.
    const uint32_t slot = m_stash.keep(ScriptStash::kWrappers, -1);
    m_objects.retain(object);
    m_proxies[object] = Proxy{slot, proxy, target};
    m_byProxy[proxy] = object;
    m_byTarget[target] = object;
}

NPObject* PluginObjectProxies::objectOfProxy(void* proxy) const {
    const auto found = m_byProxy.find(proxy);
    return found == m_byProxy.end() ? nullptr : found->second;
}

void PluginObjectProxies::releaseAll() {
    std::vector<NPObject*> held;
    for (auto& [object, proxy] : m_proxies) {
        m_stash.drop(ScriptStash::kWrappers, proxy.slot);
        held.push_back(object);
    }
    // The maps are emptied before any release, so nothing released stays reachable through them.
    // After that, traps of a proxy that script still holds find no target entry and throw.
    m_proxies.clear();
    m_byProxy.clear();
    m_byTarget.clear();
    for (NPObject* object : held) m_objects.release(object);
}

// The traps receive the proxy's target, not the proxy.
NPObject* PluginObjectProxies::objectOfTarget(int index) {
    const auto found = m_byTarget.find(duk_get_heapptr(m_ctx, index));
    if (found == m_byTarget.end() || !m_objects.isUsable(found->second)) return nullptr;
    return found->second;
}

int PluginObjectProxies::pluginGone() {
    // Answers -1 with a TypeError on top of the stack; every failing trap path returns in this
    // same way.
    duk_push_error_object(m_ctx, DUK_ERR_TYPE_ERROR, "the plug-in object is no longer available");
    return -1;
}

// An exception the plug-in set during the call that just returned: pushed, ready to throw.
int PluginObjectProxies::takePendingException() {
    // 0 means nothing is pending and the caller goes on; -1 means an Error carrying the message is
    // on the stack. Because the flag is reset before each plug-in call, only exceptions set during
    // that call are seen. The "%s" format keeps any percent signs in the message literal.
    if (!m_hasPendingException) return 0;
    m_hasPendingException = false;
    duk_push_error_object(m_ctx, DUK_ERR_ERROR, "%s", m_pendingException.c_str());
    m_pendingException.clear();
    return -1;
}

int PluginObjectProxies::trapGet(duk_context* ctx) {
    NPObject* object = objectOfTarget(0);
    if (!object) return pluginGone();
    // Symbol keys and anything that is not a string read as undefined without asking the plug-in.
    // Numeric keys arrive as strings such as "0", which identifierForKey turns into integer
    // identifiers.
    if (duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) {
        duk_push_undefined(ctx);
        return 1;
    }
    const std::string key = m_values.displayText(1);
    NPIdentifier name = m_values.identifierForKey(key);
    NPClass* aClass = object->_class;
    m_hasPendingException = false;
    // Methods take precedence over properties. A name the class reports as a method reads as a new
    // function each time; the function holds the target and the identifier in hidden properties,
    // not the NPObject pointer.
    if (aClass->hasMethod && aClass->hasMethod(object, name)) {
        if (takePendingException() < 0) return -1;
        pushBoundNative<&PluginObjectProxies::methodCall>(ctx, this, DUK_VARARGS);
        duk_dup(ctx, 0);
        duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("target"));
        duk_push_pointer(ctx, name);
        duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("name"));
        return 1;
    }
    if (takePendingException() < 0) return -1;
    // Any plug-in callback can make the object unusable, so usability is checked again before the
    // next call into its class.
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
        m_values.pushVariant(value);
        releaseVariant(m_objects, &value);
        return 1;
    }
    if (takePendingException() < 0) return -1;
    // For names the plug-in does not know, toString still yields a function, so turning the proxy
    // into a string gives "[object PluginObject]".
    if (key == "toString") {
        duk_push_c_function(ctx, pluginObjectToString, 0);
        return 1;
    }
    duk_push_undefined(ctx);
    return 1;
}

int PluginObjectProxies::trapSet(duk_context* ctx) {
    NPObject* object = objectOfTarget(0);
    if (!object) return pluginGone();
    if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
        duk_push_false(ctx);
        return 1;
    }
    NPIdentifier name = m_values.identifierForKey(m_values.displayText(1));
    NPVariant value;
    // The value is converted before the call and released right after it, whether or not
    // setProperty succeeded.
    m_values.toVariant(2, &value);
    m_hasPendingException = false;
    const bool ok =
        object->_class->setProperty && object->_class->setProperty(object, name, &value);
    releaseVariant(m_objects, &value);
    if (takePendingException() < 0) return -1;
    duk_push_boolean(ctx, ok);
    return 1;
}

int PluginObjectProxies::trapHas(duk_context* ctx) {
    NPObject* object = objectOfTarget(0);
    if (!object) return pluginGone();
    bool has = false;
    if (duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
        NPIdentifier name = m_values.identifierForKey(m_values.displayText(1));
        NPClass* aClass = object->_class;
        m_hasPendingException = false;
        // hasProperty is asked only when hasMethod says no and the object is still usable.
        has = (aClass->hasMethod && aClass->hasMethod(object, name)) ||
              (m_objects.isUsable(object) && aClass->hasProperty &&
               aClass->hasProperty(object, name));
        if (takePendingException() < 0) return -1;
    }
    duk_push_boolean(ctx, has);
    return 1;
}

int PluginObjectProxies::trapDelete(duk_context* ctx) {
    NPObject* object = objectOfTarget(0);
    if (!object) return pluginGone();
    bool removed = false;
    if (duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
        NPIdentifier name = m_values.identifierForKey(m_values.displayText(1));
        m_hasPendingException = false;
        removed = object->_class->removeProperty && object->_class->removeProperty(object, name);
        if (takePendingException() < 0) return -1;
    }
    duk_push_boolean(ctx, removed);
    return 1;
}

int PluginObjectProxies::methodCall(duk_context* ctx) {
    // The function is registered with DUK_VARARGS, so the top of the stack is the number of
    // arguments script passed. `this` is never read, so a method detached from its proxy still
    // calls the same object.
    const duk_idx_t count = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("target"));
    duk_get_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("name"));
    auto name = static_cast<NPIdentifier>(duk_get_pointer(ctx, -1));
    // The stack is [function target name], which puts the target at -2.
    NPObject* object = objectOfTarget(-2);
    duk_pop_3(ctx);
    if (!object) return pluginGone();

    std::vector<NPVariant> args(static_cast<std::size_t>(count));
    for (duk_idx_t i = 0; i < count; ++i) {
        m_values.toVariant(i, &args[static_cast<std::size_t>(i)]);
    }
    NPVariant result;
    VOID_TO_NPVARIANT(result);
    m_hasPendingException = false;
    const bool ok =
        object->_class->invoke &&
        object->_class->invoke(object, name, args.data(), static_cast<uint32_t>(count), &result);
    for (auto& arg : args) releaseVariant(m_objects, &arg);
    if (takePendingException() < 0) {
        releaseVariant(m_objects, &result);
        return -1;
    }
    if (!ok) {
        duk_push_error_object(ctx, DUK_ERR_ERROR, "Error calling method %s on NPObject.",
                              m_identifiers.key(name).c_str());
        return -1;
    }
    m_values.pushVariant(result);
    releaseVariant(m_objects, &result);
    return 1;
}

}  // namespace quillmar::host
