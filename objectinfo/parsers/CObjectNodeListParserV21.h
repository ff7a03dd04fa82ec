#pragma once
// Reads the "object" elements of a version "2.1" document into CObjectInfoV21 records: the 2.0
// fields plus the browser conditions and the signature-check policy.
#include "objectinfo/parsers/CObjectNodeListParserV20.h"
#include "objectinfo/records/CObjectInfoV21.h"

namespace ObjectInfo {

class CObjectNodeListParserV21 : public CObjectNodeListParserV20 {
public:
    using CObjectNodeListParser::Parse;
    int Parse(std::vector<XMLNode>& nodes, std::vector<CObjectInfo*>& objects) override {
        CObjectNodeListParser::Parse(nodes, objects, CDistributeInfo::VERSION_21);
        return static_cast<int>(objects.size());  // records that were there before count too
    }
    int GetObject(XMLNode& node, CObjectInfo* object) override;

protected:
    static void ReadBrowserFields(const std::map<std::string, std::string>& fields,
                                  CObjectInfoV21* object);
};

}  // namespace ObjectInfo
