#pragma once
// The browser's NPObject for a script value handed to a plug-in (the window, a function, an
// object): what a plug-in calls on it runs in the page's script, inside protected calls so a
// throwing script answers false instead of unwinding through the plug-in.
#include <cstdint>
#include <string>

#include "npapi/npruntime.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace quillmar::host {

class ScriptValues;

class ScriptValueObject : public NPObject {
public:
    static NPClass* npClass();
    // `object` as a script value's object, or null when it is of another class.
    static const ScriptValueObject* from(const NPObject* object);

    ScriptValueObject() = default;
    ~ScriptValueObject();
    ScriptValueObject(const ScriptValueObject&) = delete;
    ScriptValueObject& operator=(const ScriptValueObject&) = delete;

    void attach(ScriptValues& values, uint32_t slot, void* heapPointer, bool isWindow);
    uint32_t slot() const { return m_slot; }
    void* heapPointer() const { return m_heapPointer; }

    bool hasMethod(NPIdentifier name);
    bool invoke(NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result);
    bool invokeDefault(const NPVariant* args, uint32_t count, NPVariant* result);
    bool hasProperty(NPIdentifier name);
    bool getProperty(NPIdentifier name, NPVariant* result);
    bool setProperty(NPIdentifier name, const NPVariant* value);
    bool removeProperty(NPIdentifier name);
    bool enumerate(NPIdentifier** names, uint32_t* count);
    bool construct(const NPVariant* args, uint32_t count, NPVariant* result);

private:
    enum class CallAs { Function, Constructor };

    // Calls the value itself (invokeDefault, construct).
    bool callSelf(CallAs how, const NPVariant* args, uint32_t count, NPVariant* result);
    // Pushes [value key] for a known identifier; false (nothing pushed) otherwise.
    bool pushWithKey(NPIdentifier name);
    // Runs a protected [value key] -> [bool] piece on the property `name`.
    bool askAbout(NPIdentifier name, int (*piece)(duk_context*, void*));

    ScriptValues* m_values = nullptr;
    uint32_t m_slot = 0;
    void* m_heapPointer = nullptr;
    bool m_isWindow = false;
};

}  // namespace quillmar::host
