#pragma once
// Chooses, among the variants of one object, the record that best fits a system described by
// platform major and minor, IE version and Windows flavour. In a record, -1 (and SYSTYPE_ANY)
// sets no condition; every other value must equal the system's.
#include <string>
#include <vector>

#include "objectinfo/records/CObjectInfo.h"

namespace ObjectInfo {

class CMatchObjectFinder {
public:
    // A perfect match ends the search; otherwise the best-scored fitting record (a later one
    // wins a tie); otherwise the last record without any condition; otherwise null.
    static CObjectInfo* FindMatchObject(std::vector<CObjectInfo*>& objects, int platformMajor,
                                        int platformMinor, int ieVersion,
                                        OBJECTINFO_SYSTYPE systemType);
    // Conditions the record sets that the system does not meet (0 for null).
    static int GetUnmatchConditionCount(CObjectInfo* object, int platformMajor, int platformMinor,
                                        int ieVersion, OBJECTINFO_SYSTYPE systemType);
    // Conditions the record sets that the system meets (0 for null).
    static int GetPrefectMatchConditionCount(CObjectInfo* object, int platformMajor,
                                             int platformMinor, int ieVersion,
                                             OBJECTINFO_SYSTYPE systemType);
    // Values for which the record sets no condition (0 for null).
    static int GetMatchConditionCount(CObjectInfo* object, int platformMajor, int platformMinor,
                                      int ieVersion, OBJECTINFO_SYSTYPE systemType);
    // Like CObjectInfo::GetSystemTypeFromString but without the "-1" case.
    static OBJECTINFO_SYSTYPE GetSystemType(std::string text);
};

}  // namespace ObjectInfo
