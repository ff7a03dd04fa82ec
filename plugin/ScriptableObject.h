#pragma once
// The embedding element's script object: five methods that turn script values into plain
// strings and integers, call the instance's install manager, and turn the answer back.
#include <string>

#include "plugin/ScriptableObjectBase.h"

class QuillmarObject;

class ScriptableObject : public ScriptableObjectBase {
public:
    explicit ScriptableObject(NPP npp) : ScriptableObjectBase(npp), m_quillmarObject(nullptr) {}
    ~ScriptableObject() override {}

    // Not owned. Null once the instance is destroyed: every method call then fails cleanly.
    void setQuillmarObject(QuillmarObject* quillmarObject) { m_quillmarObject = quillmarObject; }

    bool HasMethod(NPIdentifier name) override;
    bool Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount,
                NPVariant* result) override;
    bool InvokeDefault(const NPVariant* args, uint32_t argCount, NPVariant* result) override;
    bool HasProperty(NPIdentifier name) override;
    bool GetProperty(NPIdentifier name, NPVariant* result) override;

private:
    QuillmarObject* m_quillmarObject;
};

// The class table the browser creates script objects with (NPN_CreateObject).
extern NPClass sScriptableObject_NPClass;

NPObject* AllocateScriptablePluginObject(NPP npp, NPClass* aClass);

// A copy of the bytes in browser memory (NPN_MemAlloc), not NUL-terminated; the browser frees
// it. A copy that cannot be allocated comes back with no characters and length 0.
NPString toNPString(const std::string& text);
