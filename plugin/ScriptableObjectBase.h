#pragma once
// A C++ face on the NPAPI object protocol: the browser calls the static entry points of the
// class table, which forward to virtual operations that answer "no" unless overridden.
#include "npapi/npapi.h"
#include "npapi/npruntime.h"

class nsPluginInstanceBase;

class ScriptableObjectBase : public NPObject {
public:
    explicit ScriptableObjectBase(NPP npp) : m_npp(npp) {}
    virtual ~ScriptableObjectBase() {}

    // The instance whose object this is, until the browser destroys it; each call through the
    // class table is a frame of that instance (InstanceFrame). Not owned.
    void setOwner(nsPluginInstanceBase* owner) { m_owner = owner; }
    nsPluginInstanceBase* owner() const { return m_owner; }

    virtual void Invalidate() {}
    virtual bool HasMethod(NPIdentifier /*name*/) { return false; }
    virtual bool Invoke(NPIdentifier /*name*/, const NPVariant* /*args*/, uint32_t /*argCount*/,
                        NPVariant* /*result*/) {
        return false;
    }
    virtual bool InvokeDefault(const NPVariant* /*args*/, uint32_t /*argCount*/,
                               NPVariant* /*result*/) {
        return false;
    }
    virtual bool HasProperty(NPIdentifier /*name*/) { return false; }
    virtual bool GetProperty(NPIdentifier /*name*/, NPVariant* /*result*/) { return false; }
    virtual bool SetProperty(NPIdentifier /*name*/, const NPVariant* /*value*/) { return false; }
    virtual bool RemoveProperty(NPIdentifier /*name*/) { return false; }
    virtual bool Enumerate(NPIdentifier** /*names*/, uint32_t* /*count*/) { return false; }
    virtual bool Construct(const NPVariant* /*args*/, uint32_t /*argCount*/,
                           NPVariant* /*result*/) {
        return false;
    }

    // The class table's entry points. No exception leaves them: the browser cannot take one.
    static void _Deallocate(NPObject* npobj);
    static void _Invalidate(NPObject* npobj);
    static bool _HasMethod(NPObject* npobj, NPIdentifier name);
    static bool _Invoke(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                        uint32_t argCount, NPVariant* result);
    static bool _InvokeDefault(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                               NPVariant* result);
    static bool _HasProperty(NPObject* npobj, NPIdentifier name);
    static bool _GetProperty(NPObject* npobj, NPIdentifier name, NPVariant* result);
    static bool _SetProperty(NPObject* npobj, NPIdentifier name, const NPVariant* value);
    static bool _RemoveProperty(NPObject* npobj, NPIdentifier name);
    static bool _Enumerate(NPObject* npobj, NPIdentifier** names, uint32_t* count);
    static bool _Construct(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                           NPVariant* result);

protected:
    NPP m_npp;

private:
    nsPluginInstanceBase* m_owner = nullptr;
};
