#pragma once
// A record of a version "2.0" document: adds the policy files of the object.
#include "objectinfo/records/CObjectInfo.h"

namespace ObjectInfo {

class CObjectInfoV20 : public CObjectInfo {
public:
    // Replaces the whole list with a copy of epFiles.
    void SetEpFiles(std::vector<std::string>& epFiles) {
        m_epFiles.clear();
        m_epFiles = epFiles;
    }
    std::vector<std::string> GetEpFiles() const { return m_epFiles; }

private:
    std::vector<std::string> m_epFiles;
};

}  // namespace ObjectInfo
