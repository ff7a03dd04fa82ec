#pragma once
// Loads a distribution document from a file on disk.
#include "objectinfo/document/CObjectInfoLoader.h"

namespace ObjectInfo {

class CLocalObjectInfoLoader : public CObjectInfoLoader {
public:
    explicit CLocalObjectInfoLoader(std::string path);

    // Fills header from the document and replaces the records of objects (the old ones are
    // destroyed) with the document's; 1 when at least one record was made, else 0.
    int Load(CDistributeInfo& header, std::vector<CObjectInfo*>& objects,
             std::string text) override;

    int SetInfoFile(std::string path);
    std::string GetInfoFile() const { return m_infoFile; }

    // Releases the records of objects, then parses nodes with the generation's parser; returns
    // the number of records made.
    int MakeObjectListFromNodeList(std::vector<XMLNode> nodes, CDistributeInfo::VERSION version,
                                   std::vector<CObjectInfo*>& objects);

private:
    std::string m_infoFile;
};

}  // namespace ObjectInfo
