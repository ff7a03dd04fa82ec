/*
 * Picks one record from the variants of an object for a given system by sorting each of a record's
 * four values (platform major, platform minor, IE version, system type) into unset, met or unmet
 * in countConditions. FindMatchObject walks the list once. A record with all four unset is kept as
 * the fallback, a record with any unmet value is skipped, and the rest are ranked by how many
 * values they meet. The three public counters each return one of those tallies, so each call
 * redoes all four comparisons.
 */
#include "objectinfo/operations/CMatchObjectFinder.h"

#include "common/CLogger.h"

namespace ObjectInfo {

namespace {

constexpr const char* kTag = "FindMatchObject";

// How each of the four values of a record relates to the system's.
struct ConditionCounts {
    int unset = 0;  // the record accepts any value
    int met = 0;    // set, and equal to the system's
    int unmet = 0;  // set, and different
};

// Unset is tested before equality, so a record value of -1 counts as unset even when the system
// value is also -1. Example: a system of 10, 0, IE 11, SYSTYPE_WIN64 against a record of 10, -1,
// -1, SYSTYPE_WIN64 gives unset 2, met 2, unmet 0.
ConditionCounts countConditions(CObjectInfo* object, int major, int minor, int ie,
                                OBJECTINFO_SYSTYPE systemType) {
    ConditionCounts counts;
    auto count = [&counts](bool unset, bool equal) {
        if (unset) {
            ++counts.unset;
        } else if (equal) {
            ++counts.met;
        } else {
            ++counts.unmet;
        }
    };
    count(object->GetPlatformMajor() == -1, object->GetPlatformMajor() == major);
    count(object->GetPlatformMinor() == -1, object->GetPlatformMinor() == minor);
    count(object->GetIEVersion() == -1, object->GetIEVersion() == ie);
    count(object->GetSystemType() == SYSTYPE_ANY, object->GetSystemType() == systemType);
    return counts;
}

}  // namespace

CObjectInfo* CMatchObjectFinder::FindMatchObject(std::vector<CObjectInfo*>& objects,
                                                 int platformMajor, int platformMinor,
                                                 int ieVersion, OBJECTINFO_SYSTYPE systemType) {
    CObjectInfo* result = nullptr;
    CObjectInfo* fallback = nullptr;
    // Starts at 0 and is compared with >=, so the first fitting record, even one scoring 0,
    // becomes the result.
    int bestScore = 0;
    int ignored = 0;

    for (CObjectInfo* object : objects) {
        if (object == nullptr) continue;
        const std::string name = object->GetObjectName();
        ignored = CLogger::D(kTag,
                             "버전검사시작(%s) [시스템] Major=%d,Minor=%d,IE=%d,%d, [오브젝트] "
                             "Major=%d,Minor=%d,IE=%d,OS=%d",
                             name.c_str(), platformMajor, platformMinor, ieVersion, systemType,
                             object->GetPlatformMajor(), object->GetPlatformMinor(),
                             object->GetIEVersion(), object->GetSystemType());

        // A record with all four values unset can only become the fallback, never the result, and
        // a later such record replaces an earlier one.
        if (GetMatchConditionCount(object, platformMajor, platformMinor, ieVersion, systemType) ==
            4) {
            fallback = object;
            ignored = CLogger::D(kTag, "기본 오브젝트 발견 %s", name.c_str());
            continue;
        }
        if (GetUnmatchConditionCount(object, platformMajor, platformMinor, ieVersion, systemType) !=
            0)
            continue;

        const bool sameMajor = object->GetPlatformMajor() == platformMajor;
        const bool sameIeAndType =
            object->GetIEVersion() == ieVersion && object->GetSystemType() == systemType;
        // Every value set and equal to the system's ends the search, so no record after it is
        // examined.
        if (sameMajor && sameIeAndType && object->GetPlatformMinor() == platformMinor) {
            result = object;
            ignored = CLogger::D(kTag, "완전히 맞는 오브젝트 발견(%s)", name.c_str());
            break;
        }
        // This case keeps the record without touching bestScore, so the next fitting record
        // reaching the score comparison replaces it.
        if (sameMajor && sameIeAndType && object->GetPlatformMinor() == -1) {
            result = object;
            ignored =
                CLogger::D(kTag, "Major와 IE, ostype 가 같은 오브젝트 발견(%s)", name.c_str());
            continue;
        }
        // The score counts the met values and lies between 0 and 3, since four met values were
        // handled above; on a tie the later record wins.
        const int score = GetPrefectMatchConditionCount(object, platformMajor, platformMinor,
                                                        ieVersion, systemType);
        ignored = CLogger::D(kTag, "검사결과(%s) oldMatch=%d,newMatch=%d", name.c_str(), bestScore,
                             score);
        if (score >= bestScore) {
            result = object;
            bestScore = score;
            ignored = CLogger::D(kTag, "결과에 추가함 %s", name.c_str());
        }
    }

    // The unconditioned record is used only when no fitting record was found.
    if (result == nullptr) result = fallback;
    if (result == nullptr) {
        ignored = CLogger::D(kTag, "올바른 오브젝트를 찾지 못함");
    } else {
        ignored = CLogger::D(kTag, "올바른 오브젝트 발견결과 %s", result->GetObjectName().c_str());
    }
    (void)ignored;
    return result;
}

int CMatchObjectFinder::GetUnmatchConditionCount(CObjectInfo* object, int platformMajor,
                                                 int platformMinor, int ieVersion,
                                                 OBJECTINFO_SYSTYPE systemType) {
    // A null record returns 0 for every tally; FindMatchObject skips nulls before it asks.
    if (object == nullptr) return 0;
    return countConditions(object, platformMajor, platformMinor, ieVersion, systemType).unmet;
}

int CMatchObjectFinder::GetPrefectMatchConditionCount(CObjectInfo* object, int platformMajor,
                                                      int platformMinor, int ieVersion,
                                                      OBJECTINFO_SYSTYPE systemType) {
    if (object == nullptr) return 0;
    return countConditions(object, platformMajor, platformMinor, ieVersion, systemType).met;
}

int CMatchObjectFinder::GetMatchConditionCount(CObjectInfo* object, int platformMajor,
                                               int platformMinor, int ieVersion,
                                               OBJECTINFO_SYSTYPE systemType) {
    if (object == nullptr) return 0;
    return countConditions(object, platformMajor, platformMinor, ieVersion, systemType).unset;
}

// The comparison is exact and case-sensitive, so any other text, including "32", an empty text or
// "wow64", gives SYSTYPE_WIN32.
OBJECTINFO_SYSTYPE CMatchObjectFinder::GetSystemType(std::string text) {
    if (text == "WOW64") return SYSTYPE_WOW64;
    if (text == "64" || text == "WIN64") return SYSTYPE_WIN64;
    return SYSTYPE_WIN32;
}

}  // namespace ObjectInfo
