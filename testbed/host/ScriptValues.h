#pragma once
// Script values on the C++ side: converting between duktape's stack and NPVariants, and the
// browser's NPObjects that stand for script values (one per script value, kept in the stash
// while a plug-in holds it). Strings cross as UTF-8 bytes with their length, both ways.
#include <string>
#include <unordered_map>

#include "testbed/host/IdentifierTable.h"
#include "testbed/host/ObjectRegistry.h"
#include "testbed/host/PageHost.h"
#include "testbed/host/ScriptStash.h"
#include "npapi/npruntime.h"

namespace quillmar::host {

class PluginObjectProxies;
class ScriptValueObject;

class ScriptValues {
public:
    ScriptValues(duk_context* ctx, ScriptStash& stash, IdentifierTable& identifiers,
                 ObjectRegistry& objects, PageHost& host, PluginObjectProxies& proxies);
    ScriptValues(const ScriptValues&) = delete;
    ScriptValues& operator=(const ScriptValues&) = delete;

    void pushVariant(const NPVariant& variant);
    // A plug-in object as its proxy, a script value's object as the value, a dead one as null.
    void pushObject(NPObject* object);
    // The value at `index` as a variant the receiver releases.
    void toVariant(int index, NPVariant* variant);
    // The browser's object for the value at `index`, one reference for the caller; null for a
    // value that is not a heap object.
    NPObject* objectFor(int index);
    // The value's object is going away.
    void forget(const ScriptValueObject& object);
    void pushKept(const ScriptValueObject& object);

    // Array indexes become integer identifiers, as a browser makes them.
    NPIdentifier identifierForKey(const std::string& key);
    // The value at `index` as a page shows it: strings as they are, plain objects as JSON.
    std::string displayText(int index);
    // An argument as text; a missing one is "".
    std::string stringArgument(int index);
    // Hands the error at `index` to the host, with its stack trace.
    void reportError(int index);

    duk_context* context() { return m_ctx; }
    IdentifierTable& identifiers() { return m_identifiers; }
    PageHost& host() { return m_host; }

private:
    duk_context* m_ctx;
    ScriptStash& m_stash;
    IdentifierTable& m_identifiers;
    ObjectRegistry& m_objects;
    PageHost& m_host;
    PluginObjectProxies& m_proxies;
    std::unordered_map<void*, ScriptValueObject*> m_byHeapPointer;
};

}  // namespace quillmar::host
