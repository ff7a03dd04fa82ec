#pragma once
// Makes the object-list parser of a document generation.
#include "objectinfo/parsers/CObjectNodeListParser.h"

namespace ObjectInfo {

class CObjectNodeListParserFactory {
public:
    // A new parser owned by the caller, or null for a generation without a parser.
    static CObjectNodeListParser* GetObjectNodeListParser(CDistributeInfo::VERSION version);
};

}  // namespace ObjectInfo
