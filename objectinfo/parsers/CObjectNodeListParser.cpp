/*
 * Carries out the generation-driven Parse: one factory record per node, filled by the subclass's
 * GetObject and then kept or deleted according to its answer.
 */
#include "objectinfo/parsers/CObjectNodeListParser.h"

#include "objectinfo/parsers/CObjectInfoFactory.h"

namespace ObjectInfo {

CObjectNodeListParser::~CObjectNodeListParser() = default;

int CObjectNodeListParser::Parse(std::vector<XMLNode>& nodes, std::vector<CObjectInfo*>& objects,
                                 CDistributeInfo::VERSION version) {
    // Returns 0 here even when objects already holds records.
    if (nodes.empty()) return 0;
    for (const XMLNode& node : nodes) {
        CObjectInfo* object = CObjectInfoFactory::GetObjectInfo(version);
        if (object == nullptr) continue;
        // The node is copied because GetObject takes a non-const node.
        XMLNode element = node;
        if (GetObject(element, object) != 0) {
            objects.push_back(object);
        } else {
            delete object;
        }
    }
    return static_cast<int>(objects.size());
}

}  // namespace ObjectInfo
