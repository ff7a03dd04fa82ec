#pragma once
// The page: JavaScript run by duktape, with the globals a page of a Mac browser uses
// (window, document.embed, navigator.plugins, confirm, alert, setTimeout, console) plus
// `host` (host.exit(code), host.destroy(pluginObject)). It also joins the two object worlds:
//   - a plug-in's NPObject appears in script as an object whose methods and properties go to
//     the object's class (the wrapper holds one reference until the page closes);
//   - a script value handed to a plug-in (the window, a function, an object) is an NPObject of
//     the browser's own class, whose invoke runs the script.
// Strings cross as UTF-8 bytes with their length, both ways.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/IdentifierTable.h"
#include "host/ObjectRegistry.h"
#include "host/PageHost.h"
#include "host/PluginBundle.h"
#include "plugin/npapi/npruntime.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace quillmar::host {

struct ScriptValueObject;

class PageRuntime {
public:
    PageRuntime(IdentifierTable& identifiers, ObjectRegistry& objects, PageHost& host,
                const std::string& userAgent, const std::string& pageUrl);
    ~PageRuntime();
    PageRuntime(const PageRuntime&) = delete;
    PageRuntime& operator=(const PageRuntime&) = delete;

    // Runs a script at the top level; false (the error reported to the host) when it throws.
    bool run(const std::string& source, const std::string& fileName);
    // NPN_Evaluate: runs `script` and gives its value as a variant the caller releases.
    bool evaluate(const std::string& script, NPVariant* result);

    // navigator.plugins and navigator.mimeTypes.
    void setPlugins(const std::vector<BundleInfo>& plugins);

    // The window object (NPNVWindowNPObject), one reference for the caller.
    NPObject* window();
    // A script object standing for an embedding element (NPNVPluginElementNPObject), one
    // reference for the caller.
    NPObject* newElement(const std::string& mimeType, const PageHost::Attributes& attributes);

    // NPN_SetException: thrown in script when the plug-in call in progress returns.
    void setException(const std::string& message) {
        m_pendingException = message;
        m_hasPendingException = true;
    }

    // The page is closing: every script reference to a plug-in object is dropped.
    void releasePluginObjects();

    // The class of the browser's NPObjects that stand for script values.
    static NPClass* scriptValueClass();

    // Operations of that class (called through its table).
    bool valueHasMethod(ScriptValueObject* object, NPIdentifier name);
    bool valueInvoke(ScriptValueObject* object, NPIdentifier name, const NPVariant* args,
                     uint32_t count, NPVariant* result);
    bool valueInvokeDefault(ScriptValueObject* object, const NPVariant* args, uint32_t count,
                            NPVariant* result);
    bool valueHasProperty(ScriptValueObject* object, NPIdentifier name);
    bool valueGetProperty(ScriptValueObject* object, NPIdentifier name, NPVariant* result);
    bool valueSetProperty(ScriptValueObject* object, NPIdentifier name, const NPVariant* value);
    bool valueRemoveProperty(ScriptValueObject* object, NPIdentifier name);
    bool valueEnumerate(ScriptValueObject* object, NPIdentifier** names, uint32_t* count);
    bool valueConstruct(ScriptValueObject* object, const NPVariant* args, uint32_t count,
                        NPVariant* result);
    void forgetValue(ScriptValueObject* object);

    // Natives called by duktape: each leaves its result on the stack and answers 1 or 0, or
    // pushes an error and answers -1.
    int nativeConsole(duk_context* ctx);
    int nativeConfirm(duk_context* ctx);
    int nativeAlert(duk_context* ctx);
    int nativeSetTimer(duk_context* ctx);
    int nativeClearTimer(duk_context* ctx);
    int nativeEmbed(duk_context* ctx);
    int nativeExit(duk_context* ctx);
    int nativeDestroy(duk_context* ctx);
    int nativeRefreshPlugins(duk_context* ctx);
    int nativeTrapGet(duk_context* ctx);
    int nativeTrapSet(duk_context* ctx);
    int nativeTrapHas(duk_context* ctx);
    int nativeTrapDelete(duk_context* ctx);
    int nativeMethodCall(duk_context* ctx);

private:
    struct Wrapper {
        uint32_t slot;
        void* proxy;
        void* target;
    };

    void installGlobals(const std::string& userAgent, const std::string& pageUrl);
    void pushSection(const char* name);
    uint32_t stashValue(const char* section, int index);
    void pushStashed(const char* section, uint32_t slot);
    void dropStashed(const char* section, uint32_t slot);

    void pushVariant(const NPVariant& variant);
    void pushObject(NPObject* object);
    void toVariant(int index, NPVariant* variant);
    NPObject* valueObjectFor(int index);
    NPIdentifier identifierForKey(const std::string& key);
    std::string displayText(int index);
    std::string stringArgument(int index);
    NPObject* pluginObjectOfTarget(int index);
    int takePendingException();
    int pluginGone();
    void reportError(int index);
    void fireTimer(uint32_t slot, bool repeat);

    IdentifierTable& m_identifiers;
    ObjectRegistry& m_objects;
    PageHost& m_host;
    duk_context* m_ctx;
    uint32_t m_nextSlot = 1;
    NPObject* m_window = nullptr;
    std::string m_pendingException;
    bool m_hasPendingException = false;
    std::unordered_map<NPObject*, Wrapper> m_wrappers;
    std::unordered_map<void*, NPObject*> m_wrapperByProxy;
    std::unordered_map<void*, NPObject*> m_wrapperByTarget;
    std::unordered_map<void*, ScriptValueObject*> m_values;
    std::unordered_map<uint32_t, uint32_t> m_timerSlots;
};

}  // namespace quillmar::host
