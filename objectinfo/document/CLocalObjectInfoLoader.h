#pragma once
// Loads a distribution document from a file on disk or from its text held in memory.
#include <string>
#include <string_view>
#include <vector>

#include "objectinfo/document/CObjectInfoLoader.h"

namespace ObjectInfo {

class CLocalObjectInfoLoader : public CObjectInfoLoader {
public:
    explicit CLocalObjectInfoLoader(std::string path);

    // Fills header from the document and replaces the records of objects (the old ones are
    // destroyed) with the document's; 1 when at least one record was made, else 0. The document
    // is `text` when it is not empty, else the file at the path.
    int Load(CDistributeInfo& header, std::vector<CObjectInfo*>& objects,
             std::string text) override;
    // The same for a document held in memory, whatever it holds: an empty one loads nothing
    // and the file is never read.
    int LoadDocument(CDistributeInfo& header, std::vector<CObjectInfo*>& objects,
                     std::string_view text);

    int SetInfoFile(std::string path);
    std::string GetInfoFile() const { return m_infoFile; }

    // Releases the records of objects, then parses nodes with the generation's parser; returns
    // the number of records made.
    int MakeObjectListFromNodeList(std::vector<XMLNode> nodes, CDistributeInfo::VERSION version,
                                   std::vector<CObjectInfo*>& objects);

private:
    int LoadRoot(XMLNode& root, CDistributeInfo& header, std::vector<CObjectInfo*>& objects);

    std::string m_infoFile;
};

}  // namespace ObjectInfo
