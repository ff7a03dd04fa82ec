/*
 * Maps each supported document generation to a new, empty record of its class; the caller fills
 * the record and deletes it later.
 */
#include "objectinfo/parsers/CObjectInfoFactory.h"

#include "objectinfo/records/CObjectInfoNormal.h"
#include "objectinfo/records/CObjectInfoV22.h"

namespace ObjectInfo {

CObjectInfo* CObjectInfoFactory::GetObjectInfo(CDistributeInfo::VERSION version) {
    switch (version) {
        case CDistributeInfo::VERSION_NORMAL:
            return new CObjectInfoNormal();
        case CDistributeInfo::VERSION_20:
            return new CObjectInfoV20();
        case CDistributeInfo::VERSION_21:
            return new CObjectInfoV21();
        case CDistributeInfo::VERSION_21_PLUGIN:
            return new CObjectInfoV21Plugin();
        case CDistributeInfo::VERSION_22:
            return new CObjectInfoV22();
        // An unknown generation gives null, which CObjectNodeListParser::Parse treats as a node to
        // skip.
        default:
            return nullptr;
    }
}

}  // namespace ObjectInfo
