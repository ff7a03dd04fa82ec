#pragma once
// Reads the "Object" elements of a first-generation document into CObjectInfoNormal records.
#include "objectinfo/CObjectNodeListParser.h"

namespace ObjectInfo {

class CObjectNodeListParserNormal : public CObjectNodeListParser {
public:
    using CObjectNodeListParser::Parse;
    int Parse(std::vector<XMLNode>& nodes, std::vector<CObjectInfo*>& objects) override {
        return CObjectNodeListParser::Parse(nodes, objects, CDistributeInfo::VERSION_NORMAL);
    }
    void AdjustObjects(std::vector<CObjectInfo*>&) override {}
    int GetObject(XMLNode& node, CObjectInfo* object) override;
};

}  // namespace ObjectInfo
