/*
 * Turns a document, taken from memory or from the stored path, into a header and a list of object
 * records. Both routes reach LoadRoot, which parses the header and hands every child of the root
 * to the parser chosen by the header's generation.
 */
#include "objectinfo/document/CLocalObjectInfoLoader.h"

#include <memory>

#include "objectinfo/parsers/CObjectNodeListParserFactory.h"

namespace ObjectInfo {

CLocalObjectInfoLoader::CLocalObjectInfoLoader(std::string path) {
    SetInfoFile(std::move(path));
}

int CLocalObjectInfoLoader::SetInfoFile(std::string path) {
    m_infoFile = std::move(path);
    return 0;
}

int CLocalObjectInfoLoader::Load(CDistributeInfo& header, std::vector<CObjectInfo*>& objects,
                                 std::string text) {
    // An empty text falls back to the file, so Load cannot be used to load an empty in-memory
    // document.
    if (!text.empty()) return LoadDocument(header, objects, text);
    XMLNode root;
    LoadFromFile(root, m_infoFile);
    return LoadRoot(root, header, objects);
}

int CLocalObjectInfoLoader::LoadDocument(CDistributeInfo& header,
                                         std::vector<CObjectInfo*>& objects,
                                         std::string_view text) {
    XMLNode root;
    LoadFromText(root, std::string(text));
    return LoadRoot(root, header, objects);
}

int CLocalObjectInfoLoader::LoadRoot(XMLNode& root, CDistributeInfo& header,
                                     std::vector<CObjectInfo*>& objects) {
    // Parse's result is not checked, so the generation used below is whatever the header holds
    // afterwards.
    header.Parse(&root);

    std::vector<XMLNode> nodes;
    const int count = root.nChildNode();
    for (int i = 0; i < count; ++i) nodes.push_back(root.getChildNode(i));

    return MakeObjectListFromNodeList(nodes, header.GetVersion(), objects) > 0 ? 1 : 0;
}

int CLocalObjectInfoLoader::MakeObjectListFromNodeList(std::vector<XMLNode> nodes,
                                                       CDistributeInfo::VERSION version,
                                                       std::vector<CObjectInfo*>& objects) {
    // The old records are released even when no new ones follow.
    CObjectInfo::Release(objects);
    if (nodes.empty()) return 0;
    std::unique_ptr<CObjectNodeListParser> parser(
        CObjectNodeListParserFactory::GetObjectNodeListParser(version));
    // With no parser for the generation, no records are made.
    if (!parser) return 0;
    parser->Parse(nodes, objects);
    parser->AdjustObjects(objects);
    // The count is taken from the list after AdjustObjects, not from Parse's return value.
    return static_cast<int>(objects.size());
}

}  // namespace ObjectInfo
