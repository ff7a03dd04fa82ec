#pragma once
// Turns the object elements of one document into records, one subclass per generation; also
// the generation-independent counting, extraction and matching of record lists.
#include <list>
#include <string>
#include <vector>

#include "objectinfo/records/CObjectInfo.h"
#include "xmlparser/xmlParser.h"

namespace ObjectInfo {

class CObjectNodeListParser {
public:
    virtual ~CObjectNodeListParser();
    // Appends a record for every object element of nodes; returns the size of objects.
    virtual int Parse(std::vector<XMLNode>& nodes, std::vector<CObjectInfo*>& objects) = 0;
    virtual void AdjustObjects(std::vector<CObjectInfo*>& objects) = 0;
    // Offers every node to GetObject with a new record of that generation; keeps the records
    // that were filled, destroys the others. Returns the size of objects (0 for no nodes).
    virtual int Parse(std::vector<XMLNode>& nodes, std::vector<CObjectInfo*>& objects,
                      CDistributeInfo::VERSION version);
    // 1 when node is an object element of this generation and object has been filled.
    virtual int GetObject(XMLNode& node, CObjectInfo* object) = 0;

    // Counting, extraction and matching of record lists, defined in
    // quillmar_objectinfo_operations: the product never calls them.
    static CObjectInfo* MatchObject(std::vector<CObjectInfo*>& objects, int platformMajor,
                                    int platformMinor, int ieVersion,
                                    OBJECTINFO_SYSTYPE systemType);
    static int CountOfObjectByObjectName(std::string name, std::list<CObjectInfo*>& objects);
    static int CountOfObjectByCLSID(std::string clsid, std::list<CObjectInfo*>& objects);
    // Moves every record of that name from objects to the emptied extracted, keeping order.
    static void ExtractObjectByObjectName(std::string name, std::list<CObjectInfo*>& objects,
                                          std::vector<CObjectInfo*>& extracted);
    static void ExtractObjectByCLSID(std::string clsid, std::list<CObjectInfo*>& objects,
                                     std::vector<CObjectInfo*>& extracted);
};

}  // namespace ObjectInfo
