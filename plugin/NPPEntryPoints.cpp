#include "plugin/NPPEntryPoints.h"

#include <cstdio>
#include <new>
#include <utility>

#include "common/Trace.h"
#include "plugin/InstanceFrame.h"
#include "plugin/PluginFactory.h"
#include "plugin/nsPluginInstanceBase.h"

namespace {

nsPluginInstanceBase* instanceObject(NPP instance) {
    return static_cast<nsPluginInstanceBase*>(instance->pdata);
}

// No exception may reach the browser: whatever the instance throws becomes `onException`.
template <typename Result, typename Body>
Result guarded(Result onException, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return onException;
    }
}

template <typename Body>
void guardedVoid(Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

// Runs `body` on the instance object of `instance` inside a frame of it, or answers
// `noInstanceObject` when the NPP has none (never made, or already destroyed).
template <typename Result, typename Body>
Result forInstance(NPP instance, Result noInstanceObject, Result onException, Body&& body) {
    if (instance == nullptr) return noInstanceObject;
    nsPluginInstanceBase* plugin = instanceObject(instance);
    if (plugin == nullptr) return noInstanceObject;
    InstanceFrame frame(plugin);
    return guarded(onException, [&] { return body(plugin); });
}

template <typename Body>
void forInstanceVoid(NPP instance, Body&& body) {
    forInstance(instance, 0, 0, [&](nsPluginInstanceBase* plugin) {
        body(plugin);
        return 0;
    });
}

// The instance object of a call that needs one, or the NPAPI answer when there is none.
template <typename Body>
NPError withInstance(NPP instance, NPError noInstanceObject, Body&& body) {
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    return forInstance(instance, noInstanceObject, NPError(NPERR_GENERIC_ERROR),
                       std::forward<Body>(body));
}

// The browser is done with the instance: from now on its NPP reaches nothing of ours. While a
// call of the plug-in for it is still on the stack (the page removed the element from inside a
// page callback), the instance is only marked as going and that call frees it on its way out.
void discardInstance(NPP instance) {
    nsPluginInstanceBase* plugin = instanceObject(instance);
    instance->pdata = nullptr;
    if (plugin == nullptr) return;
    plugin->life().markGoing();
    guardedVoid([plugin] { plugin->Destroy(); });
    if (plugin->life().hasFrames()) {
        trace("NPP_Destroy inside a call of the plug-in: the instance goes when that call ends\n");
        return;
    }
    delete plugin;
}

bool browserSupports(NPP instance, NPNVariable capability) {
    NPBool supported = false;
    return NPN_GetValue(instance, capability, &supported) == NPERR_NO_ERROR && supported;
}

void* asValue(intptr_t model) {
    return reinterpret_cast<void*>(model);
}

NPError negotiateModels(NPP instance) {
    const NPError drawingModelResult =
        NPN_SetValue(instance, NPPVpluginDrawingModel, asValue(NPDrawingModelCoreGraphics));
    if (!browserSupports(instance, NPNVsupportsCoreGraphicsBool)) {
        trace("CoreGraphics drawing model not supported, can't create a plugin instance.\n");
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    }
    NPN_SetValue(instance, NPPVpluginDrawingModel, asValue(NPDrawingModelCoreGraphics));
    if (!browserSupports(instance, NPNVsupportsCocoaBool)) {
        trace("Cocoa event model not supported, can't create a plugin instance.\n");
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    }
    NPN_SetValue(instance, NPPVpluginEventModel, asValue(NPEventModelCocoa));
    return drawingModelResult;
}

NPError createInstance(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc,
                       char* argn[], char* argv[], NPSavedData* saved) {
    // pdata is ours from here on; whatever the browser left in it is not an instance of ours.
    instance->pdata = nullptr;
    const nsPluginCreateData data{instance, pluginType, mode, argc, argn, argv, saved};
    nsPluginInstanceBase* plugin = PluginFactory::getPluginFactory()->CreatePluginInstance();
    if (plugin == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
    instance->pdata = plugin;
    NPError result;
    {
        InstanceFrame frame(plugin);
        plugin->Construct(data);
        result = negotiateModels(instance);
    }
    // The browser keeps no instance it was refused, so it will never destroy this one.
    if (result != NPERR_NO_ERROR) discardInstance(instance);
    return result;
}

}  // namespace

NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                char* argv[], NPSavedData* saved) {
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    try {
        return createInstance(pluginType, instance, mode, argc, argn, argv, saved);
    } catch (const std::bad_alloc&) {
        discardInstance(instance);
        return NPERR_OUT_OF_MEMORY_ERROR;
    } catch (...) {
        discardInstance(instance);
        return NPERR_GENERIC_ERROR;
    }
}

NPError NPP_Destroy(NPP instance, NPSavedData** /*save*/) {
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    discardInstance(instance);
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    if (window == nullptr) return NPERR_GENERIC_ERROR;
    return withInstance(instance, NPERR_GENERIC_ERROR, [window](nsPluginInstanceBase* plugin) {
        if (!plugin->IsInitialized() && window->window != nullptr) plugin->Init(window);
        return NPError(NPERR_NO_ERROR);
    });
}

NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                      uint16_t* stype) {
    return withInstance(instance, NPERR_GENERIC_ERROR, [&](nsPluginInstanceBase* plugin) {
        return plugin->NewStream(type, stream, seekable, stype);
    });
}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    return withInstance(instance, NPERR_GENERIC_ERROR, [&](nsPluginInstanceBase* plugin) {
        return plugin->DestroyStream(stream, reason);
    });
}

std::string macPathFromClassicPath(const std::string& name) {
    const size_t firstColon = name.find(':');
    if (firstColon == std::string::npos) return name;
    std::string path = name.substr(firstColon);
    for (char& c : path) {
        if (c == ':') c = '/';
    }
    return path;
}

void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname) {
    forInstanceVoid(instance, [&](nsPluginInstanceBase* plugin) {
        if (fname == nullptr) return plugin->StreamAsFile(stream, nullptr);
        trace("NPP_StreamAsFile:%s\n", fname);
        const std::string given(fname);
        const std::string path = macPathFromClassicPath(given);
        if (path != given) trace("NPP_StreamAsFile:MACOSX Convert:%s\n", path.c_str());
        plugin->StreamAsFile(stream, path.c_str());
    });
}

// A byte count is due here, not an NPError: without an instance the answer is negative, which
// makes the browser end the stream.
int32_t NPP_WriteReady(NPP instance, NPStream* stream) {
    return forInstance(instance, int32_t(-1), int32_t(-1),
                       [&](nsPluginInstanceBase* plugin) { return plugin->WriteReady(stream); });
}

int32_t NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer) {
    return forInstance(instance, int32_t(-1), int32_t(-1), [&](nsPluginInstanceBase* plugin) {
        return plugin->Write(stream, offset, len, buffer);
    });
}

void NPP_Print(NPP instance, NPPrint* printInfo) {
    forInstanceVoid(instance, [&](nsPluginInstanceBase* plugin) { plugin->Print(printInfo); });
}

int16_t NPP_HandleEvent(NPP instance, void* event) {
    return forInstance(instance, int16_t(0), int16_t(0),
                       [&](nsPluginInstanceBase* plugin) { return plugin->HandleEvent(event); });
}

void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
    forInstanceVoid(instance, [&](nsPluginInstanceBase* plugin) {
        plugin->URLNotify(url, reason, notifyData);
    });
}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
    return withInstance(instance, NPERR_GENERIC_ERROR, [&](nsPluginInstanceBase* plugin) {
        if (value == nullptr) return NPError(NPERR_INVALID_PARAM);
        switch (variable) {
            case NPPVpluginNameString:
                *static_cast<const char**>(value) = "quillmar";
                return NPError(NPERR_NO_ERROR);
            case NPPVpluginDescriptionString:
                *static_cast<const char**>(value) =
                    PluginFactory::getPluginFactory()->GetPluginDescription();
                return NPError(NPERR_NO_ERROR);
            case NPPVpluginNeedsXEmbed:
                *static_cast<int32_t*>(value) = 1;
                return NPError(NPERR_NO_ERROR);
            case NPPVpluginScriptableNPObject:
                *static_cast<NPObject**>(value) = plugin->GetScriptableObject();
                return NPError(NPERR_NO_ERROR);
            default:
                return NPError(NPERR_GENERIC_ERROR);
        }
    });
}

NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value) {
    return withInstance(instance, NPERR_INVALID_INSTANCE_ERROR, [&](nsPluginInstanceBase* plugin) {
        return plugin->SetValue(variable, value);
    });
}
