#include "testbed/bridge/BridgeInstances.h"

#include <cstddef>
#include <cstring>
#include <map>

#include "testbed/bridge/BridgedModule.h"
#include "testbed/bridge/UnixWindow.h"

namespace bridge {
namespace {

struct InstanceState {
    // The module keeps the pointer it is given in NPP_SetWindow: the window must live as long
    // as the instance.
    NPWindow macWindow{};
};

std::map<NPP, InstanceState>& instances() {
    static std::map<NPP, InstanceState> open;
    return open;
}

const NPPluginFuncs& module() {
    return bridgedModule().functions;
}

NPError bridgeNew(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                  char* argv[], NPSavedData* saved) {
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    // After NP_Shutdown the module is gone; a browser that still asks gets an error.
    if (module().newp == nullptr) return NPERR_MODULE_LOAD_FAILED_ERROR;
    try {
        // A Mac module draws into the browser's own view: no window of its own.
        const auto setValue = bridgedModule().browser.setvalue;
        if (setValue) {
            setValue(instance, NPPVpluginWindowBool, nullptr);
            setValue(instance, NPPVpluginTransparentBool, reinterpret_cast<void*>(1));
        }
        instances()[instance];
    } catch (...) {
        return NPERR_OUT_OF_MEMORY_ERROR;
    }
    const NPError result = module().newp(pluginType, instance, mode, argc, argn, argv, saved);
    if (result != NPERR_NO_ERROR) instances().erase(instance);
    return result;
}

NPError bridgeDestroy(NPP instance, NPSavedData** save) {
    if (module().destroy == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    const NPError result = module().destroy(instance, save);
    instances().erase(instance);
    return result;
}

NPError bridgeSetWindow(NPP instance, NPWindow* window) {
    if (!module().setwindow) return NPERR_NO_ERROR;
    if (instance == nullptr || window == nullptr) return module().setwindow(instance, window);
    const auto found = instances().find(instance);
    if (found == instances().end()) return NPERR_INVALID_INSTANCE_ERROR;
    // What the browser passes is laid out as UnixNPWindow whatever the parameter's type says.
    UnixNPWindow unixWindow;
    std::memcpy(&unixWindow, window, sizeof unixWindow);
    found->second.macWindow = macWindowOf(unixWindow);
    return module().setwindow(instance, &found->second.macWindow);
}

int16_t bridgeHandleEvent(NPP, void*) {
    // An X11 event means nothing to a module that reads Cocoa events.
    return 0;
}

NPError bridgeGetValue(NPP instance, NPPVariable variable, void* value) {
    // XEmbed belongs to X11; a Mac module's answer (and its size) must not reach the browser.
    if (variable == NPPVpluginNeedsXEmbed) return NPERR_GENERIC_ERROR;
    return module().getvalue ? module().getvalue(instance, variable, value) : NPERR_GENERIC_ERROR;
}

template <typename Field>
void place(NPPluginFuncs& table, Field NPPluginFuncs::*field, Field value) {
    static const NPPluginFuncs probe{};
    const size_t end = static_cast<size_t>(reinterpret_cast<const char*>(&(probe.*field)) -
                                           reinterpret_cast<const char*>(&probe)) +
                       sizeof(Field);
    if (table.size >= end) table.*field = value;
}

}  // namespace

void fillBrowserEntryPoints(NPPluginFuncs& table) {
    const NPPluginFuncs& own = module();
    table.version = own.version;
    place(table, &NPPluginFuncs::newp, &bridgeNew);
    place(table, &NPPluginFuncs::destroy, &bridgeDestroy);
    place(table, &NPPluginFuncs::setwindow, &bridgeSetWindow);
    place(table, &NPPluginFuncs::newstream, own.newstream);
    place(table, &NPPluginFuncs::destroystream, own.destroystream);
    place(table, &NPPluginFuncs::asfile, own.asfile);
    place(table, &NPPluginFuncs::writeready, own.writeready);
    place(table, &NPPluginFuncs::write, own.write);
    place(table, &NPPluginFuncs::print, own.print);
    place(table, &NPPluginFuncs::event, &bridgeHandleEvent);
    place(table, &NPPluginFuncs::urlnotify, own.urlnotify);
    place(table, &NPPluginFuncs::javaClass, static_cast<void*>(nullptr));
    place(table, &NPPluginFuncs::getvalue, &bridgeGetValue);
    place(table, &NPPluginFuncs::setvalue, own.setvalue);
    place(table, &NPPluginFuncs::gotfocus, own.gotfocus);
    place(table, &NPPluginFuncs::lostfocus, own.lostfocus);
    place(table, &NPPluginFuncs::urlredirectnotify, own.urlredirectnotify);
    place(table, &NPPluginFuncs::clearsitedata, own.clearsitedata);
    place(table, &NPPluginFuncs::getsiteswithdata, own.getsiteswithdata);
}

}  // namespace bridge
