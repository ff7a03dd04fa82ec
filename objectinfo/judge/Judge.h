#pragma once
// Decides, for one computer and one browser, which records of a distribution document apply,
// which of several applicable records of the same object is the best, and whether the
// browser already has the object. Reads records through their accessors only; never changes
// or releases them. Immutable after construction.
#include <functional>
#include <string>
#include <vector>

#include "objectinfo/records/CObjectInfo.h"
#include "npapi/pluginInfo.h"

class Judge {
public:
    // Answers of checkInstalled.
    enum InstallState {
        INSTALLED = 0,        // installed and current
        INSTALLED_OLDER = 1,  // installed in an older version
        NOT_INSTALLED = 2,
    };
    // This computer's system type text, "32" or "64".
    using SystemTypeSource = std::function<std::string()>;

    // The system type is asked of the system (quillmarutil::getSystemType) when needed.
    Judge(const std::string& osName, const std::string& osVersion, const std::string& browserName,
          const std::string& browserVersion);
    // The same with the system type taken from systemType (another computer's, or a test's).
    Judge(const std::string& osName, const std::string& osVersion, const std::string& browserName,
          const std::string& browserVersion, SystemTypeSource systemType);

    // True when the record applies to this computer and browser; otherwise writes the reason
    // (citizenshipFailure) as a trace line.
    bool isCitizen(ObjectInfo::CObjectInfo* object);
    // "" when the record applies; otherwise the trace line of the first check it fails.
    std::string citizenshipFailure(ObjectInfo::CObjectInfo* object);
    // True unless a candidate of the same name has a higher platform major, or the same major
    // and a higher minor (-1 "any" ranks below every real number).
    bool isBestObject(ObjectInfo::CObjectInfo* object,
                      std::vector<ObjectInfo::CObjectInfo*> candidates);
    // The applicable records that are best among the applicable ones, in document order.
    std::vector<ObjectInfo::CObjectInfo*> getBestAvailableObjects(
        std::vector<ObjectInfo::CObjectInfo*> objects);
    // An InstallState: the first plug-in registering the record's CLSID as a MIME type decides.
    int checkInstalled(ObjectInfo::CObjectInfo* object, std::vector<pluginInfo>& plugins);
    // True when the plug-in's version is at least the record's object version.
    bool aleadyInstall(ObjectInfo::CObjectInfo* object, pluginInfo plugin);

    int GetOSMajor() const { return m_osMajor; }
    int GetOSMinor() const { return m_osMinor; }

private:
    std::string m_osName;
    std::string m_osVersion;
    int m_osMajor;
    int m_osMinor;
    std::string m_browserVersion;
    std::string m_browserName;
    SystemTypeSource m_systemType;
};

namespace ObjectInfo {
using ::Judge;
}  // namespace ObjectInfo
