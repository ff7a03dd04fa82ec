#pragma once
// Loads a distribution document into its header and its object records. The records made by
// Load belong to the holder of the object list (release them with CObjectInfo::Release).
#include <string>
#include <vector>

#include "objectinfo/document/CDistributeInfo.h"
#include "objectinfo/records/CObjectInfo.h"

namespace ObjectInfo {

class CObjectInfoLoader {
public:
    virtual ~CObjectInfoLoader();
    // The base loader reads nothing and answers 0.
    virtual int Load(CDistributeInfo& header, std::vector<CObjectInfo*>& objects, std::string text);

    // Parses the file and stores the root element (the first child of the reader's result) in
    // root; an unreadable or broken file gives an empty root. Always 1.
    int LoadFromFile(XMLNode& root, std::string path);
    // The same for a document held in memory, read exactly as from a file of these bytes.
    int LoadFromText(XMLNode& root, std::string text);
};

}  // namespace ObjectInfo
