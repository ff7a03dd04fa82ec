#pragma once
// Makes the record class of a document generation.
#include "objectinfo/records/CObjectInfo.h"

namespace ObjectInfo {

class CObjectInfoFactory {
public:
    // A new record owned by the caller, or null for a generation without a record class.
    static CObjectInfo* GetObjectInfo(CDistributeInfo::VERSION version);
};

}  // namespace ObjectInfo
