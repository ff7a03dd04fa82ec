// Any text a page may return from "pluginInfo2JSON": it is either a list of records or a
// PluginInfoJsonError, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Trace.h"
#include "npapi/PluginInfoJson.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every parse traces the list's length; millions of those lines would only slow the run.
    Trace::discard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string json(reinterpret_cast<const char*>(data), size);
    try {
        for (const pluginInfo& record : parsePluginInfoJson(json)) {
            if (record.name.size() > json.size()) __builtin_trap();
        }
    } catch (const PluginInfoJsonError&) {
    }
    return 0;
}
