#pragma once
// Describes the plug-in to the browser and makes its instances.
#include "plugin/nsPluginInstanceBase.h"

class PluginFactory {
public:
    // The module's one factory, created on first use and kept for the life of the process.
    static PluginFactory* getPluginFactory();

    // A new instance owned by the caller, or null.
    virtual nsPluginInstanceBase* CreatePluginInstance() = 0;
    // NPAPI's "type:suffixes:description" form.
    virtual const char* GetMIMEDescription() = 0;
    virtual const char* GetPluginVersion() = 0;
    virtual const char* GetPluginName() = 0;
    virtual const char* GetPluginDescription() = 0;

protected:
    ~PluginFactory() = default;
};
