#pragma once
// The record class of version "2.2" documents as the factory hands it out; the 2.2 parser
// reads its objects into CObjectInfoV21Plugin records.
#include "objectinfo/records/CObjectInfoV21Plugin.h"

namespace ObjectInfo {

class CObjectInfoV22 : public CObjectInfoV21Plugin {
public:
    bool IsInstall() override { return false; }
    int UnInstall() override { return 1; }
};

}  // namespace ObjectInfo
