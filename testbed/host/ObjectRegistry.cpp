/*
 * Tracks each NPObject by address with its owning instance, whether it is a host object, and
 * whether it has been invalidated. create, retain and release keep the NPAPI reference count,
 * warning about pointers they do not know. An object is forgotten before its class frees it.
 * Instance teardown invalidates the plug-in's objects without freeing them, while
 * destroyHostObjects frees host objects whatever their count.
 */
#include "testbed/host/ObjectRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quillmar::host {
namespace {

std::string describe(const NPObject* object) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(object));
    return text;
}

}  // namespace

NPObject* ObjectRegistry::create(NPP owner, NPClass* aClass, bool hostObject) {
    if (!aClass) return nullptr;
    // A class without allocate gets a zeroed NPObject from calloc, which deallocate later frees
    // with std::free.
    NPObject* object = aClass->allocate ? aClass->allocate(owner, aClass)
                                        : static_cast<NPObject*>(std::calloc(1, sizeof(NPObject)));
    if (!object) return nullptr;
    object->_class = aClass;
    object->referenceCount = 1;
    m_objects[object] = Record{owner, hostObject, false};
    return object;
}

NPObject* ObjectRegistry::retain(NPObject* object) {
    if (!object) return nullptr;
    // An unknown pointer is warned about and left untouched rather than counted.
    if (!isAlive(object)) {
        m_warn("NPN_RetainObject on " + describe(object) + ", which is not a live object");
        return object;
    }
    ++object->referenceCount;
    return object;
}

void ObjectRegistry::release(NPObject* object) {
    if (!object) return;
    if (!isAlive(object)) {
        m_warn("NPN_ReleaseObject on " + describe(object) + ", which is not a live object");
        return;
    }
    // A count of 1 drops to 0 and frees the object. A count already at 0 also frees it, instead of
    // wrapping around.
    if (object->referenceCount == 0 || --object->referenceCount == 0) deallocate(object);
}

void ObjectRegistry::deallocate(NPObject* object) {
    // Forget it first: a class's deallocate may release other objects, or this one's
    // address may be reused by an object made inside it.
    m_objects.erase(object);
    NPClass* aClass = object->_class;
    if (aClass && aClass->deallocate) {
        aClass->deallocate(object);
    } else {
        std::free(object);
    }
}

bool ObjectRegistry::isAlive(const NPObject* object) const {
    return object && m_objects.count(object) != 0;
}

// An invalidated object stays alive for retain and release but is no longer usable for calls.
bool ObjectRegistry::isUsable(const NPObject* object) const {
    const auto found = object ? m_objects.find(object) : m_objects.end();
    return found != m_objects.end() && !found->second.invalidated;
}

// The list is built first because invalidate callbacks may release objects and erase map entries.
// The flag is set before the callback, so each object is invalidated at most once, and host
// objects are skipped.
void ObjectRegistry::invalidateOwnedBy(NPP owner) {
    std::vector<NPObject*> owned;
    for (auto& [object, record] : m_objects) {
        if (record.owner == owner && !record.hostObject && !record.invalidated) {
            owned.push_back(const_cast<NPObject*>(object));
        }
    }
    for (NPObject* object : owned) {
        auto found = m_objects.find(object);
        if (found == m_objects.end()) continue;  // gone while another was invalidated
        found->second.invalidated = true;
        if (object->_class && object->_class->invalidate) object->_class->invalidate(object);
    }
}

void ObjectRegistry::destroyHostObjects() {
    std::vector<NPObject*> hostObjects;
    for (auto& [object, record] : m_objects) {
        if (record.hostObject) hostObjects.push_back(const_cast<NPObject*>(object));
    }
    // isAlive is checked again because freeing one host object may already have released another
    // on the list.
    for (NPObject* object : hostObjects) {
        if (isAlive(object)) deallocate(object);
    }
}

// Invalidated plug-in objects still count until they are freed.
std::size_t ObjectRegistry::pluginObjectsAlive() const {
    std::size_t count = 0;
    for (const auto& entry : m_objects) count += entry.second.hostObject ? 0 : 1;
    return count;
}

}  // namespace quillmar::host
