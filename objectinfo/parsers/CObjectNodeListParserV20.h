#pragma once
// Reads the "object" elements of a version "2.0" document into CObjectInfoV20 records; the
// later generations build on its reading.
#include <map>

#include "objectinfo/parsers/CObjectNodeListParser.h"
#include "objectinfo/records/CObjectInfoV20.h"

namespace ObjectInfo {

class CObjectNodeListParserV20 : public CObjectNodeListParser {
public:
    using CObjectNodeListParser::Parse;
    int Parse(std::vector<XMLNode>& nodes, std::vector<CObjectInfo*>& objects) override {
        CObjectNodeListParser::Parse(nodes, objects, CDistributeInfo::VERSION_20);
        return static_cast<int>(objects.size());  // records that were there before count too
    }
    void AdjustObjects(std::vector<CObjectInfo*>&) override {}
    int GetObject(XMLNode& node, CObjectInfo* object) override;

    // OTYPE_OPTION (1) when the "type" attribute is exactly "Option", else OTYPE_REQUIRED (0).
    static int GetInstallTypeAttr(XMLNode& element);
    // fields[name] = first text of each element, in order. Always 1.
    static int MakeChildNodeListToNodeMap(std::vector<XMLNode>& nodes,
                                          std::map<std::string, std::string>& fields);
    // The first of ";", line feed and "," that yields two pieces splits the text; a text with
    // none of them is one piece; "" leaves files unchanged. Always 1.
    static int GetEpFilesFromString(std::string text, std::vector<std::string>& files);

protected:
    // Checks that node is an "object" element and fills the fields every later generation
    // shares; 0 when it is not an object element. fields receives the element's field map.
    static int ReadObjectElement(XMLNode& node, CObjectInfoV20* object,
                                 std::map<std::string, std::string>& fields);
};

}  // namespace ObjectInfo
