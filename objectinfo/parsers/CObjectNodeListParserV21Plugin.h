#pragma once
// Reads the "object" elements of a version "2.1" plug-in document (and of a "2.2" document)
// into CObjectInfoV21Plugin records: the CLSID is the plug-in's MIME type, the IE version is
// "any", and the package digest is added.
#include "objectinfo/parsers/CObjectNodeListParserV21.h"
#include "objectinfo/records/CObjectInfoV21Plugin.h"

namespace ObjectInfo {

class CObjectNodeListParserV21Plugin : public CObjectNodeListParserV21 {
public:
    using CObjectNodeListParser::Parse;
    int Parse(std::vector<XMLNode>& nodes, std::vector<CObjectInfo*>& objects) override {
        CObjectNodeListParser::Parse(nodes, objects, CDistributeInfo::VERSION_21_PLUGIN);
        return static_cast<int>(objects.size());  // records that were there before count too
    }
    void AdjustObjects(std::vector<CObjectInfo*>&) override {}
    int GetObject(XMLNode& node, CObjectInfo* object) override;

    // Kept for callers of the catalogue interface; nothing depends on their answers.
    bool IsSupportBrowserVersion(std::string required, std::string actual);
    CObjectInfo* GetMozilla(std::vector<CObjectInfo*> objects);
};

}  // namespace ObjectInfo
