#pragma once
// What every plug-in instance offers the per-instance entry points. The stream and event
// operations have do-nothing defaults so an instance overrides only what it uses.
#include <cstdint>

#include "npapi/InstanceLife.h"
#include "npapi/npruntime.h"

// The arguments of NPP_New, kept by the instance.
struct nsPluginCreateData {
    NPP instance;
    NPMIMEType type;
    uint16_t mode;
    int16_t argc;
    char** argn;
    char** argv;
    NPSavedData* saved;
};

class nsPluginInstanceBase {
public:
    // Instances are deleted through this base by NPP_Destroy.
    virtual ~nsPluginInstanceBase() = default;

    virtual void Construct(const nsPluginCreateData& data) = 0;
    virtual bool Init(NPWindow* window) = 0;
    virtual void Destroy() = 0;
    virtual bool IsInitialized() = 0;

    virtual NPError NewStream(NPMIMEType /*type*/, NPStream* /*stream*/, NPBool /*seekable*/,
                              uint16_t* /*stype*/) {
        return NPERR_NO_ERROR;
    }
    virtual NPError DestroyStream(NPStream* /*stream*/, NPReason /*reason*/) {
        return NPERR_NO_ERROR;
    }
    virtual void StreamAsFile(NPStream* /*stream*/, const char* /*fname*/) {}
    virtual int32_t WriteReady(NPStream* /*stream*/) { return 0x0fffffff; }
    virtual int32_t Write(NPStream* /*stream*/, int32_t /*offset*/, int32_t len, void* /*buffer*/) {
        return len;
    }
    virtual void Print(NPPrint* /*printInfo*/) {}
    virtual int16_t HandleEvent(void* /*event*/) { return 0; }
    virtual void URLNotify(const char* /*url*/, NPReason /*reason*/, void* /*notifyData*/) {}
    virtual NPError GetValue(NPPVariable /*variable*/, void* /*value*/) { return NPERR_NO_ERROR; }
    virtual NPError SetValue(NPNVariable /*variable*/, void* /*value*/) { return NPERR_NO_ERROR; }
    virtual NPObject* GetScriptableObject() { return nullptr; }

    // Going or not, and the plug-in's calls for this instance on the stack (InstanceFrame).
    InstanceLife& life() { return m_life; }

private:
    InstanceLife m_life;
};
