#pragma once
// A record of a first-generation document (no version text).
#include "objectinfo/records/CObjectInfo.h"

namespace ObjectInfo {

class CObjectInfoNormal : public CObjectInfo {
public:
    // The object name followed by " ."; the display name is not consulted.
    std::string GetDisplayName() const override { return GetObjectName() + " ."; }
};

}  // namespace ObjectInfo
