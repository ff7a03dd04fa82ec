#pragma once
// Reads a version "2.2" document exactly as a 2.1 plug-in document: its records are
// CObjectInfoV21Plugin records whose own version is VERSION_21_PLUGIN (the header still says
// VERSION_22).
#include "objectinfo/parsers/CObjectNodeListParserV21Plugin.h"

namespace ObjectInfo {

class CObjectNodeListParserV22 : public CObjectNodeListParserV21Plugin {
public:
    void AdjustObjects(std::vector<CObjectInfo*>&) override {}
};

}  // namespace ObjectInfo
