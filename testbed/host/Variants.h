#pragma once
// Script values as NPAPI passes them. Strings in variants made by the browser are copies in
// browser memory (NPN_MemAlloc, plain malloc here) that belong to whoever receives the variant
// until NPN_ReleaseVariantValue; objects in variants carry one reference.
#include <string>

#include "testbed/host/ObjectRegistry.h"
#include "npapi/npruntime.h"

namespace quillmar::host {

void* browserAlloc(uint32_t size);
void browserFree(void* memory);

// NPN_ReleaseVariantValue: frees the string or drops the object reference; the variant becomes
// void.
void releaseVariant(ObjectRegistry& objects, NPVariant* variant);

// A string variant holding a browser-memory copy of `bytes`.
void setStringVariant(const std::string& bytes, NPVariant* variant);

// The bytes of a string variant ("" for other types).
std::string variantString(const NPVariant& variant);

}  // namespace quillmar::host
