#pragma once
// Every NPObject alive in the browser, with its reference count kept the NPAPI way: created
// with one reference, deallocated through its class when the last one goes. The registry also
// remembers which plug-in instance made each object, so that objects can be invalidated when
// their instance goes away, and so that misuse (a release too many, an object that is not
// alive) is reported instead of crashing the browser.
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

#include "npapi/npruntime.h"

namespace quillmar::host {

class ObjectRegistry {
public:
    using Warn = std::function<void(const std::string&)>;
    explicit ObjectRegistry(Warn warn) : m_warn(std::move(warn)) {}

    // NPN_CreateObject: the class's allocate (or plain memory), the class pointer and one
    // reference. `hostObject` marks objects the browser itself implements.
    NPObject* create(NPP owner, NPClass* aClass, bool hostObject = false);
    NPObject* retain(NPObject* object);
    void release(NPObject* object);

    bool isAlive(const NPObject* object) const;
    // Alive and not invalidated: calls may reach its class.
    bool isUsable(const NPObject* object) const;

    // Invalidates (class invalidate) every live object made by `owner`'s plug-in code.
    void invalidateOwnedBy(NPP owner);
    // Frees the browser's own objects whatever their count (the page is gone), so that a
    // plug-in's missing release does not outlive the browser.
    void destroyHostObjects();
    // Objects made by plug-in code that are still alive.
    std::size_t pluginObjectsAlive() const;
    std::size_t objectsAlive() const { return m_objects.size(); }

private:
    struct Record {
        NPP owner;
        bool hostObject;
        bool invalidated;
    };
    void deallocate(NPObject* object);

    Warn m_warn;
    std::unordered_map<const NPObject*, Record> m_objects;
};

}  // namespace quillmar::host
