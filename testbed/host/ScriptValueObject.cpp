/*
 * Each object points back at ScriptValues and at a slot in the stash's values section, where its
 * script value stays alive. Every operation pushes that kept value, builds the key from the
 * identifier table and runs the script work through duk_safe_call or a protected call, popping
 * what it pushed. Until attach is called, m_values is null and every operation answers false.
 * Destroying the object asks ScriptValues to drop the slot and its heap-pointer entry.
 */
#include "testbed/host/ScriptValueObject.h"

#include <duktape.h>

#include "testbed/host/SafeScriptCalls.h"
#include "testbed/host/ScriptValues.h"
#include "testbed/host/ScriptableClass.h"
#include "testbed/host/Variants.h"

namespace quillmar::host {

NPClass* ScriptValueObject::npClass() {
    return ScriptableClass<ScriptValueObject>::table();
}

const ScriptValueObject* ScriptValueObject::from(const NPObject* object) {
    // Identity is by the shared NPClass table, so only objects made with npClass() convert.
    return object->_class == npClass() ? static_cast<const ScriptValueObject*>(object) : nullptr;
}

ScriptValueObject::~ScriptValueObject() {
    if (m_values) m_values->forget(*this);
}

void ScriptValueObject::attach(ScriptValues& values, uint32_t slot, void* heapPointer,
                               bool isWindow) {
    m_values = &values;
    m_slot = slot;
    m_heapPointer = heapPointer;
    m_isWindow = isWindow;
}

bool ScriptValueObject::pushWithKey(NPIdentifier name) {
    if (!m_values || !m_values->identifiers().isKnown(name)) return false;
    duk_context* ctx = m_values->context();
    m_values->pushKept(*this);
    const std::string key = m_values->identifiers().key(name);
    duk_push_lstring(ctx, key.data(), key.size());
    return true;
}

bool ScriptValueObject::askAbout(NPIdentifier name, duk_safe_call_function piece) {
    if (!pushWithKey(name)) return false;
    duk_context* ctx = m_values->context();
    const bool answer =
        duk_safe_call(ctx, piece, nullptr, 2, 1) == DUK_EXEC_SUCCESS && duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return answer;
}

bool ScriptValueObject::hasMethod(NPIdentifier name) {
    return askAbout(name, safeIsCallable);
}

bool ScriptValueObject::invoke(NPIdentifier name, const NPVariant* args, uint32_t count,
                               NPVariant* result) {
    if (!m_values || !m_values->identifiers().isKnown(name) || (count > 0 && !args)) return false;
    duk_context* ctx = m_values->context();
    const std::string key = m_values->identifiers().key(name);
    // Calls on the window are reported to the host before the method check, so a call to a missing
    // function is still reported.
    if (m_isWindow) m_values->host().pageCalled(key, args, count);
    // hasMethod reads the property in a protected call first; duk_pcall_prop then reads it again
    // and calls it with the value as `this`.
    if (!hasMethod(name)) return false;
    m_values->pushKept(*this);
    const duk_idx_t target = duk_get_top_index(ctx);
    duk_push_lstring(ctx, key.data(), key.size());
    for (uint32_t i = 0; i < count; ++i) m_values->pushVariant(args[i]);
    const bool ok = duk_pcall_prop(ctx, target, static_cast<duk_idx_t>(count)) == DUK_EXEC_SUCCESS;
    if (ok && result) m_values->toVariant(-1, result);
    if (!ok) m_values->reportError(-1);
    // Removes the result or error, and the kept value below it.
    duk_pop_2(ctx);
    return ok;
}

bool ScriptValueObject::invokeDefault(const NPVariant* args, uint32_t count, NPVariant* result) {
    return callSelf(CallAs::Function, args, count, result);
}

bool ScriptValueObject::hasProperty(NPIdentifier name) {
    return askAbout(name, safeHasProp);
}

bool ScriptValueObject::getProperty(NPIdentifier name, NPVariant* result) {
    if (!result || !pushWithKey(name)) return false;
    duk_context* ctx = m_values->context();
    const bool ok = duk_safe_call(ctx, safeGetProp, nullptr, 2, 1) == DUK_EXEC_SUCCESS;
    if (ok) m_values->toVariant(-1, result);
    duk_pop(ctx);
    return ok;
}

bool ScriptValueObject::setProperty(NPIdentifier name, const NPVariant* value) {
    if (!value || !pushWithKey(name)) return false;
    m_values->pushVariant(*value);
    // No result is requested, so the call consumes all three pushed values.
    return duk_safe_call(m_values->context(), safePutProp, nullptr, 3, 0) == DUK_EXEC_SUCCESS;
}

bool ScriptValueObject::removeProperty(NPIdentifier name) {
    return askAbout(name, safeDelProp);
}

bool ScriptValueObject::enumerate(NPIdentifier** names, uint32_t* count) {
    if (!m_values || !names || !count) return false;
    duk_context* ctx = m_values->context();
    m_values->pushKept(*this);
    if (duk_safe_call(ctx, safeOwnKeys, nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
        duk_pop(ctx);
        return false;
    }
    const auto length = static_cast<uint32_t>(duk_get_length(ctx, -1));
    auto* identifiers = static_cast<NPIdentifier*>(
        browserAlloc(static_cast<uint32_t>(sizeof(NPIdentifier) * (length == 0 ? 1 : length))));
    for (uint32_t i = 0; i < length; ++i) {
        duk_get_prop_index(ctx, -1, i);
        duk_size_t size = 0;
        const char* key = duk_get_lstring(ctx, -1, &size);
        // A key that is not a string gives the identifier of an empty string, and numeric keys
        // become integer identifiers.
        identifiers[i] = m_values->identifierForKey(key ? std::string(key, size) : std::string());
        duk_pop(ctx);
    }
    duk_pop(ctx);
    *names = identifiers;
    *count = length;
    return true;
}

bool ScriptValueObject::construct(const NPVariant* args, uint32_t count, NPVariant* result) {
    return callSelf(CallAs::Constructor, args, count, result);
}

bool ScriptValueObject::callSelf(CallAs how, const NPVariant* args, uint32_t count,
                                 NPVariant* result) {
    if (!m_values || (count > 0 && !args)) return false;
    duk_context* ctx = m_values->context();
    m_values->pushKept(*this);
    const bool asConstructor = how == CallAs::Constructor;
    // Construction needs a constructable value and a plain call needs a callable one; otherwise
    // the value is popped and false is answered without running script.
    if (!(asConstructor ? duk_is_constructable(ctx, -1) : duk_is_callable(ctx, -1))) {
        duk_pop(ctx);
        return false;
    }
    if (!asConstructor) duk_push_undefined(ctx);  // `this` of a plain call
    for (uint32_t i = 0; i < count; ++i) m_values->pushVariant(args[i]);
    const auto argCount = static_cast<duk_idx_t>(count);
    // duk_pnew takes [constructor args] and duk_pcall_method takes [function this args]. Both
    // leave one result or error, which is popped below after conversion or reporting.
    const bool ok = (asConstructor ? duk_pnew(ctx, argCount) : duk_pcall_method(ctx, argCount)) ==
                    DUK_EXEC_SUCCESS;
    if (ok && result) m_values->toVariant(-1, result);
    if (!ok) m_values->reportError(-1);
    duk_pop(ctx);
    return ok;
}

}  // namespace quillmar::host
