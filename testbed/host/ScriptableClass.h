#pragma once
// An NPClass table built from a C++ class: each entry casts the NPObject back to `T` and calls
// the member of the same name, so `T` keeps its state private and needs no forwarding
// functions of its own. `T` derives from NPObject, is made with `new T()` and freed with
// `delete`; its destructor is where it lets go of what it stands for.
#include <cstdint>

#include "npapi/npruntime.h"

namespace quillmar::host {

template <class T>
class ScriptableClass {
public:
    static NPClass* table() {
        static NPClass npClass = {NP_CLASS_STRUCT_VERSION,
                                  allocate,
                                  deallocate,
                                  nullptr,
                                  hasMethod,
                                  invoke,
                                  invokeDefault,
                                  hasProperty,
                                  getProperty,
                                  setProperty,
                                  removeProperty,
                                  enumerate,
                                  construct};
        return &npClass;
    }

private:
    static T* self(NPObject* object) { return static_cast<T*>(object); }

    static NPObject* allocate(NPP, NPClass*) { return new T(); }
    static void deallocate(NPObject* object) { delete self(object); }
    static bool hasMethod(NPObject* object, NPIdentifier name) {
        return self(object)->hasMethod(name);
    }
    static bool invoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
                       NPVariant* result) {
        return self(object)->invoke(name, args, count, result);
    }
    static bool invokeDefault(NPObject* object, const NPVariant* args, uint32_t count,
                              NPVariant* result) {
        return self(object)->invokeDefault(args, count, result);
    }
    static bool hasProperty(NPObject* object, NPIdentifier name) {
        return self(object)->hasProperty(name);
    }
    static bool getProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
        return self(object)->getProperty(name, result);
    }
    static bool setProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
        return self(object)->setProperty(name, value);
    }
    static bool removeProperty(NPObject* object, NPIdentifier name) {
        return self(object)->removeProperty(name);
    }
    static bool enumerate(NPObject* object, NPIdentifier** names, uint32_t* count) {
        return self(object)->enumerate(names, count);
    }
    static bool construct(NPObject* object, const NPVariant* args, uint32_t count,
                          NPVariant* result) {
        return self(object)->construct(args, count, result);
    }
};

}  // namespace quillmar::host
