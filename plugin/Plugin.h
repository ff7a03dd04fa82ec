#pragma once
// The common part of an instance: it keeps its creation arguments and the window it was
// initialised with, and gives subclasses a hook at construction.
#include "plugin/nsPluginInstanceBase.h"

class Plugin : public nsPluginInstanceBase {
public:
    void Construct(const nsPluginCreateData& data) override;
    bool Init(NPWindow* window) override;
    void Destroy() override;
    bool IsInitialized() override;

    // Called at the end of Construct, when getInstance() is valid.
    virtual void OnConstruct() {}

    NPP getInstance() const { return m_createData.instance; }

protected:
    nsPluginCreateData m_createData{};
    NPWindow* m_window = nullptr;
    bool m_initialized = false;
};
