#pragma once
// The page: JavaScript run by duktape, with the globals a page of a Mac browser uses
// (window, document.embed, navigator.plugins, confirm, alert, setTimeout, console) plus
// `host` (host.exit(code), host.destroy(pluginObject)). The two object worlds meet in the
// pieces it owns: plug-in objects appear in script through PluginObjectProxies, and script
// values reach plug-ins as ScriptValueObjects made by ScriptValues.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "testbed/host/IdentifierTable.h"
#include "testbed/host/ObjectRegistry.h"
#include "testbed/host/PageHost.h"
#include "testbed/host/PluginBundle.h"
#include "testbed/host/PluginObjectProxies.h"
#include "testbed/host/ScriptStash.h"
#include "testbed/host/ScriptValues.h"
#include "npapi/npruntime.h"

namespace quillmar::host {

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
    void setException(const std::string& message);

    // The page is closing: every script reference to a plug-in object is dropped.
    void releasePluginObjects();

private:
    void installGlobals(const std::string& userAgent, const std::string& pageUrl);
    void fireTimer(uint32_t slot, bool repeat);

    // The page's natives: each leaves its result on the stack and answers 1 or 0, or pushes
    // an error and answers -1.
    int nativeConsole(duk_context* ctx);
    int nativeConfirm(duk_context* ctx);
    int nativeAlert(duk_context* ctx);
    int nativeSetTimer(duk_context* ctx);
    int nativeClearTimer(duk_context* ctx);
    int nativeEmbed(duk_context* ctx);
    int nativeExit(duk_context* ctx);
    int nativeDestroy(duk_context* ctx);
    int nativeRefreshPlugins(duk_context* ctx);

    ObjectRegistry& m_objects;
    PageHost& m_host;
    duk_context* m_ctx;
    ScriptStash m_stash;
    PluginObjectProxies m_proxies;
    ScriptValues m_values;
    NPObject* m_window = nullptr;
    std::unordered_map<uint32_t, uint32_t> m_timerSlots;
};

}  // namespace quillmar::host
