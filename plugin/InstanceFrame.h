#pragma once
// One call of the browser into the plug-in for an instance, on the stack of every entry point
// (the NPP_* functions and the script object's class table). While one is open, NPP_Destroy
// only marks the instance as going; the outermost frame frees it when it returns, after every
// plug-in frame above it has unwound.
#include "plugin/nsPluginInstanceBase.h"

class InstanceFrame {
public:
    explicit InstanceFrame(nsPluginInstanceBase* instance) : m_instance(instance) {
        if (m_instance != nullptr) m_instance->life().enterFrame();
    }
    ~InstanceFrame() {
        if (m_instance != nullptr && m_instance->life().leaveFrame()) delete m_instance;
    }
    InstanceFrame(const InstanceFrame&) = delete;
    InstanceFrame& operator=(const InstanceFrame&) = delete;

private:
    nsPluginInstanceBase* m_instance;
};
