// The instance's answer to the browser's request for its script object.
#include <cstdio>

#include "common/Trace.h"
#include "plugin/QuillmarPlugin.h"
#include "plugin/ScriptableObject.h"

NPObject* QuillmarPlugin::GetScriptableObject() {
    trace("GetScriptableObject\n");
    if (m_scriptableObject == nullptr) {
        // The instance keeps the reference NPN_CreateObject gives; the browser gets its own
        // below on every request.
        NPObject* created = NPN_CreateObject(getInstance(), &sScriptableObject_NPClass);
        if (created == nullptr) {
            trace("ScriptableObject is null\n");
            return nullptr;
        }
        m_scriptableObject = static_cast<ScriptableObject*>(created);
        trace("ScriptableObject:%p\n", static_cast<void*>(m_scriptableObject));
        m_scriptableObject->setQuillmarObject(m_quillmarObject);
        m_scriptableObject->setOwner(this);
    }
    NPN_RetainObject(m_scriptableObject);
    return m_scriptableObject;
}
