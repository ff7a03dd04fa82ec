/*
 * Browser memory is plain malloc and free; string variants made here own a malloc'd copy that
 * releaseVariant frees, and object variants return their reference to the registry.
 */
#include "testbed/host/Variants.h"

#include <cstdlib>
#include <cstring>

namespace quillmar::host {

void* browserAlloc(uint32_t size) {
    // A zero-byte request still gets one byte, so even an empty string variant holds a non-null
    // pointer, and free accepts it.
    return std::malloc(size == 0 ? 1 : size);
}

void browserFree(void* memory) {
    std::free(memory);
}

void releaseVariant(ObjectRegistry& objects, NPVariant* variant) {
    if (!variant) return;
    if (variant->type == NPVariantType_String) {
        browserFree(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
    } else if (variant->type == NPVariantType_Object) {
        objects.release(variant->value.objectValue);
    }
    VOID_TO_NPVARIANT(*variant);
}

void setStringVariant(const std::string& bytes, NPVariant* variant) {
    auto* copy = static_cast<NPUTF8*>(browserAlloc(static_cast<uint32_t>(bytes.size())));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    STRINGN_TO_NPVARIANT(copy, bytes.size(), *variant);
}

std::string variantString(const NPVariant& variant) {
    if (variant.type != NPVariantType_String || !variant.value.stringValue.UTF8Characters) {
        return std::string();
    }
    return std::string(variant.value.stringValue.UTF8Characters,
                       variant.value.stringValue.UTF8Length);
}

}  // namespace quillmar::host
