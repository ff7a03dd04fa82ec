// One of the demo site's security modules: the smallest real NPAPI plug-in a Mac browser can
// list and load. The site installs it with Quillmar; afterwards the page embeds it to show that
// it is really there and working: its script object answers GetVersion() with the version the
// bundle was built as. It draws nothing and takes no events, like a module that only guards
// something in the background.
//
// The build makes one bundle per module of modules.txt from this file, with the module's name
// and version compiled in (QM_DEMO_MODULE_NAME, QM_DEMO_MODULE_VERSION).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "npapi/npfunctions.h"

#ifndef QM_DEMO_MODULE_NAME
#error "QM_DEMO_MODULE_NAME must name the module"
#endif
#ifndef QM_DEMO_MODULE_VERSION
#error "QM_DEMO_MODULE_VERSION must give the module's version"
#endif

namespace {

NPNetscapeFuncs gBrowser;

struct ModuleInstance {
    NPObject* scriptObject = nullptr;
};

bool browserSupports(NPP npp, NPNVariable capability) {
    NPBool supported = false;
    return gBrowser.getvalue(npp, capability, &supported) == NPERR_NO_ERROR && supported;
}

void* asValue(intptr_t model) {
    return reinterpret_cast<void*>(model);
}

// ---- the script object: one method, GetVersion()

NPIdentifier getVersionName() {
    return gBrowser.getstringidentifier("GetVersion");
}

bool hasMethod(NPObject*, NPIdentifier name) {
    return name == getVersionName();
}

bool invoke(NPObject*, NPIdentifier name, const NPVariant*, uint32_t, NPVariant* result) {
    if (name != getVersionName()) return false;
    // The browser frees what it is given: the answer lives in its memory.
    const std::size_t length = std::strlen(QM_DEMO_MODULE_VERSION);
    auto* text = static_cast<NPUTF8*>(gBrowser.memalloc(static_cast<uint32_t>(length)));
    if (text == nullptr) return false;
    std::memcpy(text, QM_DEMO_MODULE_VERSION, length);
    STRINGN_TO_NPVARIANT(text, static_cast<uint32_t>(length), *result);
    return true;
}

bool invokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant*) {
    return false;
}

bool hasProperty(NPObject*, NPIdentifier) {
    return false;
}

bool getProperty(NPObject*, NPIdentifier, NPVariant*) {
    return false;
}

NPClass gScriptClass = {NP_CLASS_STRUCT_VERSION,
                        nullptr,  // allocate: a plain NPObject is all it needs
                        nullptr,
                        nullptr,
                        hasMethod,
                        invoke,
                        invokeDefault,
                        hasProperty,
                        getProperty,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};

// ---- instance entry points

ModuleInstance* instanceOf(NPP npp) {
    return npp ? static_cast<ModuleInstance*>(npp->pdata) : nullptr;
}

// A module written for the Mac draws with CoreGraphics and takes Cocoa events; a browser that
// offers neither cannot host it.
NPError newInstance(NPMIMEType, NPP npp, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
    if (npp == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    if (!browserSupports(npp, NPNVsupportsCoreGraphicsBool) ||
        !browserSupports(npp, NPNVsupportsCocoaBool)) {
        std::fprintf(stderr, "%s: the browser offers no CoreGraphics drawing or Cocoa events\n",
                     QM_DEMO_MODULE_NAME);
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    }
    gBrowser.setvalue(npp, NPPVpluginDrawingModel, asValue(NPDrawingModelCoreGraphics));
    gBrowser.setvalue(npp, NPPVpluginEventModel, asValue(NPEventModelCocoa));
    auto* instance = new (std::nothrow) ModuleInstance();
    if (instance == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
    npp->pdata = instance;
    return NPERR_NO_ERROR;
}

NPError destroyInstance(NPP npp, NPSavedData**) {
    ModuleInstance* instance = instanceOf(npp);
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    if (instance->scriptObject) gBrowser.releaseobject(instance->scriptObject);
    npp->pdata = nullptr;
    delete instance;
    return NPERR_NO_ERROR;
}

NPError setWindow(NPP npp, NPWindow*) {
    return instanceOf(npp) ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError getValue(NPP npp, NPPVariable variable, void* value) {
    ModuleInstance* instance = instanceOf(npp);
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    if (variable != NPPVpluginScriptableNPObject || value == nullptr) return NPERR_GENERIC_ERROR;
    if (instance->scriptObject == nullptr) {
        instance->scriptObject = gBrowser.createobject(npp, &gScriptClass);
        if (instance->scriptObject == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
    }
    *static_cast<NPObject**>(value) = gBrowser.retainobject(instance->scriptObject);
    return NPERR_NO_ERROR;
}

NPError setValue(NPP, NPNVariable, void*) {
    return NPERR_GENERIC_ERROR;
}

// The module asks for nothing, but a page may still give its element a src: such a stream is
// read and dropped.
NPError newStream(NPP npp, NPMIMEType, NPStream*, NPBool, uint16_t* type) {
    if (instanceOf(npp) == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    if (type) *type = NP_NORMAL;
    return NPERR_NO_ERROR;
}

NPError destroyStream(NPP, NPStream*, NPReason) {
    return NPERR_NO_ERROR;
}

int32_t writeReady(NPP, NPStream*) {
    return 0x0fffffff;
}

int32_t write(NPP, NPStream*, int32_t, int32_t length, void*) {
    return length;
}

void streamAsFile(NPP, NPStream*, const char*) {}

void print(NPP, NPPrint*) {}

int16_t handleEvent(NPP, void*) {
    return 0;  // not handled: the module has nothing to click or type into
}

void urlNotify(NPP, const char*, NPReason, void*) {}

}  // namespace

extern "C" {

NP_EXPORT(NPError) NP_Initialize(NPNetscapeFuncs* browser) {
    if (browser == nullptr || browser->size < QM_NPN_MIN_TABLE_SIZE) {
        return NPERR_INVALID_FUNCTABLE_ERROR;
    }
    if ((browser->version >> 8) > NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    gBrowser = NPNetscapeFuncs{};
    std::memcpy(&gBrowser, browser, std::min<std::size_t>(browser->size, sizeof gBrowser));
    return NPERR_NO_ERROR;
}

NP_EXPORT(NPError) NP_GetEntryPoints(NPPluginFuncs* functions) {
    if (functions == nullptr || functions->size < QM_NPP_MIN_TABLE_SIZE) {
        return NPERR_INVALID_FUNCTABLE_ERROR;
    }
    functions->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    functions->newp = newInstance;
    functions->destroy = destroyInstance;
    functions->setwindow = setWindow;
    functions->newstream = newStream;
    functions->destroystream = destroyStream;
    functions->asfile = streamAsFile;
    functions->writeready = writeReady;
    functions->write = write;
    functions->print = print;
    functions->event = handleEvent;
    functions->urlnotify = urlNotify;
    functions->javaClass = nullptr;
    functions->getvalue = getValue;
    functions->setvalue = setValue;
    return NPERR_NO_ERROR;
}

NP_EXPORT(NPError) NP_Shutdown(void) {
    return NPERR_NO_ERROR;
}

}  // extern "C"
