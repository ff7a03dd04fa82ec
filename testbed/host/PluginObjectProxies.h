#pragma once
// Plug-in objects seen from script: each NPObject appears as a proxy whose property reads,
// writes, `in` and `delete` go to the object's class, and whose methods are functions that
// invoke it. The proxy holds one reference to the object until the page closes. An exception
// a plug-in sets (NPN_SetException) during one of these calls is thrown in script when the
// call returns.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "testbed/host/IdentifierTable.h"
#include "testbed/host/ObjectRegistry.h"
#include "testbed/host/ScriptStash.h"
#include "npapi/npruntime.h"

namespace quillmar::host {

class ScriptValues;

class PluginObjectProxies {
public:
    // Makes the traps' handler in the heap's stash.
    PluginObjectProxies(duk_context* ctx, ScriptStash& stash, IdentifierTable& identifiers,
                        ObjectRegistry& objects, ScriptValues& values);
    PluginObjectProxies(const PluginObjectProxies&) = delete;
    PluginObjectProxies& operator=(const PluginObjectProxies&) = delete;

    // Pushes the proxy of `object`, made on first use.
    void push(NPObject* object);
    // The plug-in object behind a proxy (a duktape heap pointer), or null.
    NPObject* objectOfProxy(void* proxy) const;

    void setException(const std::string& message) {
        m_pendingException = message;
        m_hasPendingException = true;
    }

    // Every proxy lets go of its object (the page is closing).
    void releaseAll();

private:
    struct Proxy {
        uint32_t slot;
        void* proxy;
        void* target;
    };

    int trapGet(duk_context* ctx);
    int trapSet(duk_context* ctx);
    int trapHas(duk_context* ctx);
    int trapDelete(duk_context* ctx);
    int methodCall(duk_context* ctx);

    NPObject* objectOfTarget(int index);
    int pluginGone();
    int takePendingException();

    duk_context* m_ctx;
    ScriptStash& m_stash;
    IdentifierTable& m_identifiers;
    ObjectRegistry& m_objects;
    ScriptValues& m_values;
    std::string m_pendingException;
    bool m_hasPendingException = false;
    std::unordered_map<NPObject*, Proxy> m_proxies;
    std::unordered_map<void*, NPObject*> m_byProxy;
    std::unordered_map<void*, NPObject*> m_byTarget;
};

}  // namespace quillmar::host
