#pragma once
// A record of a version "2.1" plug-in document or of a "2.2" document: the CLSID is the
// MIME type of the object's browser plug-in, and the record carries the package's digest.
#include <cstdint>

#include "objectinfo/records/CObjectInfoV21.h"

namespace ObjectInfo {

class CObjectInfoV21Plugin : public CObjectInfoV21 {
public:
    bool IsInstall() override { return false; }
    int UnInstall() override { return 1; }

    std::string GetObjectHash() const { return m_objectHash; }
    void SetObjectHash(std::string objectHash) { m_objectHash = std::move(objectHash); }

    // The package's exact length in bytes from "objectSize"; 0 when the catalogue gives none.
    int64_t GetObjectSize() const { return m_objectSize; }
    void SetObjectSize(int64_t objectSize) { m_objectSize = objectSize; }

private:
    std::string m_objectHash;
    int64_t m_objectSize = 0;
};

}  // namespace ObjectInfo
