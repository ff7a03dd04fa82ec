#pragma once
// The factory of Quillmar instances; its strings are the ones the bundle's Info.plist carries.
#include "plugin/PluginFactory.h"

class QuillmarPluginPluginFactory : public PluginFactory {
public:
    nsPluginInstanceBase* CreatePluginInstance() override;
    const char* GetMIMEDescription() override;
    const char* GetPluginVersion() override;
    const char* GetPluginName() override;
    const char* GetPluginDescription() override;
};
