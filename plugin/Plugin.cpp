/*
 * Keeps the creation data and window and tracks initialisation: only Init with a window sets it,
 * and Destroy clears it.
 */
#include "plugin/Plugin.h"

void Plugin::Construct(const nsPluginCreateData& data) {
    m_createData = data;
    OnConstruct();
}

bool Plugin::Init(NPWindow* window) {
    // A null window still succeeds but leaves the instance uninitialised.
    if (window == nullptr) return true;
    m_window = window;
    m_initialized = true;
    return true;
}

void Plugin::Destroy() {
    m_initialized = false;
}

bool Plugin::IsInitialized() {
    return m_initialized;
}
