#include "objectinfo/document/CObjectInfoLoader.h"

namespace ObjectInfo {

CObjectInfoLoader::~CObjectInfoLoader() = default;

int CObjectInfoLoader::Load(CDistributeInfo&, std::vector<CObjectInfo*>&, std::string) {
    return 0;
}

// The reader makes a top-level declaration the parent of the root element, so the root is the
// first child of what it returns.
int CObjectInfoLoader::LoadFromFile(XMLNode& root, std::string path) {
    XMLNode document = XMLNode::parseFile(path.c_str());
    root = document.getChildNode(0);
    return 1;
}

int CObjectInfoLoader::LoadFromText(XMLNode& root, std::string text) {
    XMLNode document = XMLNode::parseDocument(text.data(), text.size());
    root = document.getChildNode(0);
    return 1;
}

}  // namespace ObjectInfo
