#pragma once
// Reads the "Object" elements of a first-generation document into CObjectInfoNormal records.
#include "objectinfo/parsers/CObjectNodeListParser.h"

namespace ObjectInfo {

class CObjectNodeListParserNormal : public CObjectNodeListParser {
public:
    using CObjectNodeListParser::Parse;
    int Parse(std::vector<XMLNode>& nodes, std::vector<CObjectInfo*>& objects) override {
        CObjectNodeListParser::Parse(nodes, objects, CDistributeInfo::VERSION_NORMAL);
        return static_cast<int>(objects.size());  // records that were there before count too
    }
    void AdjustObjects(std::vector<CObjectInfo*>&) override {}
    int GetObject(XMLNode& node, CObjectInfo* object) override;
};

}  // namespace ObjectInfo
