/*
 * Maps five script method names to calls on the install manager and converts values both ways.
 * methodOf resolves a name by comparing it with each known identifier in turn. Invoke checks the
 * argument count and types for that method, refuses the call once the manager has been detached,
 * and writes an integer or a browser-allocated string into the result. The class table sends every
 * browser call through the ScriptableObjectBase entry points, which reach the overrides here.
 */
#include "plugin/ScriptableObject.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/Trace.h"
#include "manager/QuillmarObject.h"

namespace {

// The order matches kNames, so an index into that array is the Method value, and NO_METHOD equals
// the number of names.
enum Method { SET_CONFIGURE, SHOW, GET_UNINSTALLED_CNT, GET_OS_INFO, GET_AX_INFO, NO_METHOD };

// The identifiers are asked of the browser on every call, in this order.
Method methodOf(NPIdentifier name) {
    static const char* const kNames[] = {"SetConfigure", "Show", "GetUninstalledCnt", "GetOSInfo",
                                         "GetAxInfo"};
    // The bound relies on NO_METHOD coming last; a name that matches no entry falls through to
    // NO_METHOD.
    for (int i = 0; i < NO_METHOD; ++i) {
        if (name == NPN_GetStringIdentifier(kNames[i])) return static_cast<Method>(i);
    }
    return NO_METHOD;
}

std::string fromNPString(const NPVariant& value) {
    const NPString& text = NPVARIANT_TO_STRING(value);
    // A string with no characters becomes empty; otherwise the length, not a terminator, bounds
    // the copy.
    if (text.UTF8Characters == nullptr) return "";
    return std::string(text.UTF8Characters, text.UTF8Length);
}

void setStringResult(const std::string& text, NPVariant* result) {
    // The copy's ownership passes to the result; an empty text or a failed allocation gives a null
    // string of length 0.
    NPString copy = toNPString(text);
    STRINGN_TO_NPVARIANT(copy.UTF8Characters, copy.UTF8Length, *result);
}

}  // namespace

NPString toNPString(const std::string& text) {
    NPString result{nullptr, 0};
    if (text.empty()) return result;
    char* buffer = static_cast<char*>(NPN_MemAlloc(static_cast<uint32_t>(text.size())));
    if (buffer == nullptr) return result;
    std::memcpy(buffer, text.data(), text.size());
    result.UTF8Characters = buffer;
    result.UTF8Length = static_cast<uint32_t>(text.size());
    return result;
}

NPObject* AllocateScriptablePluginObject(NPP npp, NPClass* /*aClass*/) {
    // Made with new, so _Deallocate can delete it through ScriptableObjectBase, whose destructor
    // is virtual.
    return new ScriptableObject(npp);
}

NPClass sScriptableObject_NPClass = {
    NP_CLASS_STRUCT_VERSION,
    AllocateScriptablePluginObject,
    ScriptableObjectBase::_Deallocate,
    ScriptableObjectBase::_Invalidate,
    ScriptableObjectBase::_HasMethod,
    ScriptableObjectBase::_Invoke,
    ScriptableObjectBase::_InvokeDefault,
    ScriptableObjectBase::_HasProperty,
    ScriptableObjectBase::_GetProperty,
    ScriptableObjectBase::_SetProperty,
    ScriptableObjectBase::_RemoveProperty,
    ScriptableObjectBase::_Enumerate,
    ScriptableObjectBase::_Construct,
};

bool ScriptableObject::HasMethod(NPIdentifier name) {
    return methodOf(name) != NO_METHOD;
}

bool ScriptableObject::Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount,
                              NPVariant* result) {
    trace("Invoke\n");
    const Method method = methodOf(name);
    // An unknown name fails the call before the manager is looked at.
    if (method == NO_METHOD) return false;
    if (m_quillmarObject == nullptr) {
        trace("[A] script call after the plug-in instance was destroyed\n");
        return false;
    }
    switch (method) {
        case SET_CONFIGURE: {
            // Both arguments must be strings: a number in either place, or a third argument, fails
            // the call.
            if (argCount != 2 || !NPVARIANT_IS_STRING(args[0]) || !NPVARIANT_IS_STRING(args[1])) {
                return false;
            }
            const int answer =
                m_quillmarObject->SetConfigure(fromNPString(args[0]), fromNPString(args[1]));
            INT32_TO_NPVARIANT(answer, *result);
            return true;
        }
        case SHOW: {
            if (argCount != 0) return false;
            const int answer = m_quillmarObject->Show();
            INT32_TO_NPVARIANT(answer, *result);
            return true;
        }
        case GET_UNINSTALLED_CNT: {
            if (argCount != 1) return false;
            int type;
            if (NPVARIANT_IS_INT32(args[0])) {
                type = NPVARIANT_TO_INT32(args[0]);
            } else if (NPVARIANT_IS_DOUBLE(args[0])) {
                // Truncated toward zero; values no int can hold are refused rather than
                // converted with undefined behaviour.
                const double number = NPVARIANT_TO_DOUBLE(args[0]);
                // For example, 2147483647.9 passes and becomes 2147483647, -2147483648.5 becomes
                // -2147483648, 3e9 is refused, and NaN fails both comparisons and is refused.
                if (!(number > -2147483649.0 && number < 2147483648.0)) return false;
                type = static_cast<int>(number);
            } else {
                return false;
            }
            const int answer = m_quillmarObject->GetUninstalledCnt(type);
            INT32_TO_NPVARIANT(answer, *result);
            return true;
        }
        // GetOSInfo and GetAxInfo check no argument count, so any arguments passed are ignored.
        case GET_OS_INFO: {
            const std::string info = m_quillmarObject->GetOSInfo();
            trace("OSInfo:%s\n", info.c_str());
            setStringResult(info, result);
            return true;
        }
        case GET_AX_INFO:
            setStringResult(m_quillmarObject->GetAxInfo(), result);
            return true;
        case NO_METHOD:
            break;
    }
    // Reached only for NO_METHOD, which already returned false above.
    return false;
}

bool ScriptableObject::InvokeDefault(const NPVariant* /*args*/, uint32_t /*argCount*/,
                                     NPVariant* /*result*/) {
    // There is no default call and there are no properties: script sees the object only through
    // its five methods.
    return false;
}

bool ScriptableObject::HasProperty(NPIdentifier /*name*/) {
    return false;
}

bool ScriptableObject::GetProperty(NPIdentifier /*name*/, NPVariant* /*result*/) {
    return false;
}
