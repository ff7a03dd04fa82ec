/*
 * Implements the class-table entry points. Each one casts the browser's NPObject back to the
 * ScriptableObjectBase it was allocated as and forwards to the matching virtual through guarded.
 * guarded holds an InstanceFrame for the object's owner around the call and turns any exception
 * into false with a trace line, so none reaches the browser. _Deallocate alone runs without a
 * frame and deletes the object.
 */
#include "plugin/ScriptableObjectBase.h"

#include "common/Trace.h"
#include "plugin/InstanceFrame.h"

#include <cstdio>
#include <exception>

namespace {

ScriptableObjectBase* self(NPObject* npobj) {
    // Valid because every object of this class table is allocated by
    // AllocateScriptablePluginObject as a ScriptableObject.
    return static_cast<ScriptableObjectBase*>(npobj);
}

// Runs one forwarded call as a frame of the object's instance; an exception becomes a failed
// call the browser reports to script. The frame may free the instance, and with it the
// instance's reference to this object: nothing here touches the object after it closes.
template <typename Call>
bool guarded(const char* entry, NPObject* npobj, Call call) {
    // The frame lives for the whole function, so it closes only after the call and any handler
    // have finished; the owner may already be null after the object was detached.
    InstanceFrame frame(self(npobj)->owner());
    try {
        return call();
    } catch (const InstanceGone&) {
        trace("[A] %s: the plug-in instance was destroyed during the call\n", entry);
    } catch (const std::exception& e) {
        trace("[A] %s: %s\n", entry, e.what());
    } catch (...) {
        trace("[A] %s: unknown exception\n", entry);
    }
    // An exception of any type ends here as a false result.
    return false;
}

}  // namespace

void ScriptableObjectBase::_Deallocate(NPObject* npobj) {
    // Deleting through the base runs the virtual destructor, so the whole ScriptableObject is
    // freed.
    if (npobj != nullptr) delete self(npobj);
}

void ScriptableObjectBase::_Invalidate(NPObject* npobj) {
    guarded("Invalidate", npobj, [&] {
        // Invalidate returns nothing; the lambda yields true only to fit guarded, and the result
        // is dropped.
        self(npobj)->Invalidate();
        return true;
    });
}

bool ScriptableObjectBase::_HasMethod(NPObject* npobj, NPIdentifier name) {
    // The lambdas capture by reference and run before guarded returns, so the captured arguments
    // are still live.
    return guarded("HasMethod", npobj, [&] { return self(npobj)->HasMethod(name); });
}

bool ScriptableObjectBase::_Invoke(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                                   uint32_t argCount, NPVariant* result) {
    return guarded("Invoke", npobj,
                   [&] { return self(npobj)->Invoke(name, args, argCount, result); });
}

bool ScriptableObjectBase::_InvokeDefault(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                          NPVariant* result) {
    return guarded("InvokeDefault", npobj,
                   [&] { return self(npobj)->InvokeDefault(args, argCount, result); });
}

bool ScriptableObjectBase::_HasProperty(NPObject* npobj, NPIdentifier name) {
    return guarded("HasProperty", npobj, [&] { return self(npobj)->HasProperty(name); });
}

bool ScriptableObjectBase::_GetProperty(NPObject* npobj, NPIdentifier name, NPVariant* result) {
    return guarded("GetProperty", npobj, [&] { return self(npobj)->GetProperty(name, result); });
}

bool ScriptableObjectBase::_SetProperty(NPObject* npobj, NPIdentifier name,
                                        const NPVariant* value) {
    // ScriptableObject overrides none of SetProperty, RemoveProperty, Enumerate or Construct, so
    // these calls reach the base versions and answer false.
    return guarded("SetProperty", npobj, [&] { return self(npobj)->SetProperty(name, value); });
}

bool ScriptableObjectBase::_RemoveProperty(NPObject* npobj, NPIdentifier name) {
    return guarded("RemoveProperty", npobj, [&] { return self(npobj)->RemoveProperty(name); });
}

bool ScriptableObjectBase::_Enumerate(NPObject* npobj, NPIdentifier** names, uint32_t* count) {
    return guarded("Enumerate", npobj, [&] { return self(npobj)->Enumerate(names, count); });
}

bool ScriptableObjectBase::_Construct(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                      NPVariant* result) {
    return guarded("Construct", npobj,
                   [&] { return self(npobj)->Construct(args, argCount, result); });
}
