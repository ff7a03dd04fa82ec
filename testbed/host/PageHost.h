#pragma once
// What a page reaches of the browser around it: plug-in instances, questions to the user,
// timers, and the end of the run. PageRuntime calls these; Browser implements them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "npapi/npruntime.h"

namespace quillmar::host {

class PageHost {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    virtual ~PageHost() = default;

    // document.embed: makes a plug-in instance for `mimeType` with the element's attributes and
    // answers its script object (one reference for the caller), or null with `error` set.
    virtual NPObject* embed(const std::string& mimeType, const Attributes& attributes,
                            std::string& error) = 0;
    // Destroys the instance whose script object is `scriptObject`: at once, even inside a call
    // of the plug-in, unless the browser queues it. False when no live instance has it.
    virtual bool destroyInstanceOf(NPObject* scriptObject) = 0;
    // navigator.plugins.refresh(): rescans the plug-in folder.
    virtual void reloadPlugins() = 0;

    virtual bool confirm(const std::string& question) = 0;
    virtual void alert(const std::string& message) = 0;
    virtual void exit(int code) = 0;

    // The plug-in is calling page function `name` on the window (before the page runs it).
    virtual void pageCalled(const std::string& name, const NPVariant* args, uint32_t count) = 0;
    // A script error nobody caught.
    virtual void pageError(const std::string& text) = 0;

    virtual uint32_t setTimer(std::chrono::milliseconds delay, bool repeat,
                              std::function<void()> callback) = 0;
    virtual void clearTimer(uint32_t id) = 0;
};

}  // namespace quillmar::host
