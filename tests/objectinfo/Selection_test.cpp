// Matching a system among an object's variants, and the list operations: sorting, filtering,
// selection, counting and extraction, with the ownership each one promises.
#include <gtest/gtest.h>

#include <list>

#include "objectinfo/operations/CMatchObjectFinder.h"
#include "objectinfo/parsers/CObjectNodeListParser.h"
#include "objectinfo/records/CObjectInfoNormal.h"
#include "tests/objectinfo/TrackedRecords.h"

using namespace ObjectInfo;
using catalogue_test::namesOf;
using catalogue_test::TrackedRecord;

namespace {

// Owns the records a test makes, unless an operation under test destroyed them.
class RecordListTest : public ::testing::Test {
protected:
    // Builds a tracked record whose destruction appends its name to destroyed; -1 and SYSTYPE_ANY
    // leave a condition unset, as the all-unset row of ConditionCounts shows. The caller must put
    // the pointer into owned, or no one releases it.
    CObjectInfo* record(const std::string& name, int major = -1, int minor = -1, int ie = -1,
                        OBJECTINFO_SYSTYPE type = SYSTYPE_ANY,
                        CObjectInfo::OTYPE otype = CObjectInfo::OTYPE_REQUIRED) {
        auto* r = new TrackedRecord(name, &destroyed);
        r->SetPlatformMajor(major);
        r->SetPlatformMinor(minor);
        r->SetIEVersion(ie);
        r->SetSystemType(type);
        r->SetObjectType(otype);
        return r;
    }
    // A record with no conditions whose type is OTYPE_OPTION, for the sort and selection tests.
    CObjectInfo* option(const std::string& name) {
        return record(name, -1, -1, -1, SYSTYPE_ANY, CObjectInfo::OTYPE_OPTION);
    }
    // Releases what is still in owned. In-place operations erase the records they destroy from the
    // list, so each record is freed once.
    void TearDown() override { CObjectInfo::Release(owned); }

    // Names in the order their records were destroyed, read by the ownership assertions.
    std::vector<std::string> destroyed;
    std::vector<CObjectInfo*> owned;
};

using MatchTest = RecordListTest;
using ListOpsTest = RecordListTest;

}  // namespace

// With no records there is neither a perfect match nor a default record, so the result is null.
TEST_F(MatchTest, EmptyListFindsNothing) {
    EXPECT_EQ(CMatchObjectFinder::FindMatchObject(owned, 6, 1, 8, SYSTYPE_WIN32), nullptr);
}

// Against system 6, 1, 8, WIN32: A has no conditions and is the default; B matches all four
// conditions; C matches major and minor and leaves IE and type unset.
TEST_F(MatchTest, PerfectMatchEndsSearchElseDefaultRecord) {
    owned = {record("A"), record("B", 6, 1, 8, SYSTYPE_WIN32), record("C", 6, 1)};
    // C fits with a score and would replace B if the search went on past B's perfect match.
    EXPECT_EQ(CMatchObjectFinder::FindMatchObject(owned, 6, 1, 8, SYSTYPE_WIN32), owned[1]);
    // Minor 2: B and C fail, the record without conditions is the answer.
    EXPECT_EQ(CMatchObjectFinder::FindMatchObject(owned, 6, 2, 8, SYSTYPE_WIN32), owned[0]);
}

// B matches major, IE and type with minor unset, and C matches only IE. The later C is still
// expected, so B counts below a later scored record here.
TEST_F(MatchTest, MajorOnlyMatchIsReplacedByLaterScoredCandidate) {
    owned = {record("B", 6, -1, 8, SYSTYPE_WIN32), record("C", -1, -1, 8, SYSTYPE_ANY)};
    EXPECT_EQ(CMatchObjectFinder::FindMatchObject(owned, 6, 3, 8, SYSTYPE_WIN32), owned[1]);
}

TEST_F(MatchTest, BestScoreWinsAndLaterRecordWinsTies) {
    // Scores 3, 1, 2 against the system 6, 1, 8, WIN32.
    owned = {record("s3", 6, 1, 8), record("s1", 6), record("s2", 6, 1)};
    // s3 has the highest score, 3, so it wins.
    EXPECT_EQ(CMatchObjectFinder::FindMatchObject(owned, 6, 1, 8, SYSTYPE_WIN32), owned[0]);
    // s2 matches major and minor, and s2b matches minor and IE, so both score 2. The later one,
    // s2b, is expected to win the tie.
    std::vector<CObjectInfo*> ties = {owned[2], record("s2b", -1, 1, 8)};
    // ties only borrows its pointers, so the new record joins owned and TearDown frees it.
    owned.push_back(ties[1]);
    EXPECT_EQ(CMatchObjectFinder::FindMatchObject(ties, 6, 1, 8, SYSTYPE_WIN32), ties[1]);
}

TEST_F(MatchTest, LastUnconditionedRecordIsTheDefaultAndNullsAreSkipped) {
    owned = {record("d1"), record("x", 7), record("d2")};
    std::vector<CObjectInfo*> withNull = {nullptr, owned[0], owned[1], owned[2]};
    // x fails on major 7, and the leading null is skipped. Of the two records without conditions
    // the last, d2, is returned.
    EXPECT_EQ(CMatchObjectFinder::FindMatchObject(withNull, 6, 1, 8, SYSTYPE_WIN32), owned[2]);
    std::vector<CObjectInfo*> noFit = {owned[1]};
    // Only x, which fails, with no default record, gives null.
    EXPECT_EQ(CObjectNodeListParser::MatchObject(noFit, 6, 1, 8, SYSTYPE_WIN32), nullptr);
}

TEST_F(MatchTest, ConditionCounts) {
    // The columns count conditions against 6, 1, 8, WIN32. Row 3 traced: major 6 matches; minor 2,
    // IE 9 and WIN64 differ, so 3 unmatched and 1 perfect. Row 4: minor differs, WIN32 matches,
    // and major and IE are unset, so 1, 1 and 2.
    const struct {
        int major, minor, ie;
        OBJECTINFO_SYSTYPE type;
        int unmatched, perfect, unset;
    } cases[] = {
        {-1, -1, -1, SYSTYPE_ANY, 0, 0, 4},
        {6, 1, 8, SYSTYPE_WIN32, 0, 4, 0},
        {6, 2, 9, SYSTYPE_WIN64, 3, 1, 0},
        {-1, 2, -1, SYSTYPE_WIN32, 1, 1, 2},
    };
    for (const auto& c : cases) {
        CObjectInfo* r = record("r", c.major, c.minor, c.ie, c.type);
        owned.push_back(r);
        EXPECT_EQ(CMatchObjectFinder::GetUnmatchConditionCount(r, 6, 1, 8, SYSTYPE_WIN32),
                  c.unmatched);
        EXPECT_EQ(CMatchObjectFinder::GetPrefectMatchConditionCount(r, 6, 1, 8, SYSTYPE_WIN32),
                  c.perfect);
        EXPECT_EQ(CMatchObjectFinder::GetMatchConditionCount(r, 6, 1, 8, SYSTYPE_WIN32), c.unset);
    }
    // A null record counts zero.
    EXPECT_EQ(CMatchObjectFinder::GetMatchConditionCount(nullptr, 6, 1, 8, SYSTYPE_WIN32), 0);
}

// Text is matched case-sensitively. "win64", "-1" and "" all give WIN32.
TEST(MatchSystemType, TextWithoutAnyCase) {
    EXPECT_EQ(CMatchObjectFinder::GetSystemType("-1"), SYSTYPE_WIN32);
    EXPECT_EQ(CMatchObjectFinder::GetSystemType(""), SYSTYPE_WIN32);
    EXPECT_EQ(CMatchObjectFinder::GetSystemType("WOW64"), SYSTYPE_WOW64);
    EXPECT_EQ(CMatchObjectFinder::GetSystemType("WIN64"), SYSTYPE_WIN64);
    EXPECT_EQ(CMatchObjectFinder::GetSystemType("64"), SYSTYPE_WIN64);
    EXPECT_EQ(CMatchObjectFinder::GetSystemType("win64"), SYSTYPE_WIN32);
}

// Required records move ahead of options, and each group keeps its original order.
TEST_F(ListOpsTest, SortMovesRequiredAheadStably) {
    owned = {option("o1"), record("r1"), option("o2"), record("r2")};
    CObjectInfo::SortObject(owned);
    EXPECT_EQ(namesOf(owned), (std::vector<std::string>{"r1", "r2", "o1", "o2"}));
}

// Each Get call returns a new vector that shares the pointers, so nothing is destroyed. No test
// record reports itself installed, so all three count as not installed.
TEST_F(ListOpsTest, CopiesShareAndInPlaceRemovalsDestroy) {
    owned = {option("o1"), record("r1"), option("o2")};
    EXPECT_EQ(namesOf(CObjectInfo::GetTypeObjects(owned, CObjectInfo::OTYPE_OPTION)),
              (std::vector<std::string>{"o1", "o2"}));
    EXPECT_EQ(CObjectInfo::GetNinstallObjects(owned).size(), 3u);
    EXPECT_TRUE(CObjectInfo::GetInstalledObjects(owned).empty());
    EXPECT_TRUE(destroyed.empty());

    // Removal happens in place. The removed records are destroyed and erased, and r1 stays.
    CObjectInfo::RemoveTypeObject(owned, CObjectInfo::OTYPE_OPTION);
    EXPECT_EQ(namesOf(owned), (std::vector<std::string>{"r1"}));
    EXPECT_EQ(destroyed, (std::vector<std::string>{"o1", "o2"}));

    CObjectInfo::RemoveInstalledObject(owned);  // nothing reports itself installed
    EXPECT_EQ(namesOf(owned), (std::vector<std::string>{"r1"}));
    EXPECT_EQ(destroyed.size(), 2u);
}

// The first record counts as first generation (VERSION_NORMAL); the rest are 21-plugin records.
// The null entry is dropped in every case, and an empty selection or a bare comma destroys even
// the first record.
TEST_F(ListOpsTest, SelectionInPlace) {
    const struct {
        const char* selection;
        std::vector<std::string> kept;
        std::vector<std::string> destroyed;
    } cases[] = {
        {"all", {"first", "a", "b"}, {}}, {"b", {"first", "b"}, {"a"}},
        {"x,all", {"first"}, {"a", "b"}},  // "all" counts only as the first piece
        {"B, a", {"first"}, {"a", "b"}},   // exact pieces: case and spaces matter
        {",,b,", {"first", "b"}, {"a"}},  {"", {}, {"first", "a", "b"}},
        {",", {}, {"first", "a", "b"}},
    };
    for (const auto& c : cases) {
        // Each case starts a fresh log, so earlier cases' destructions are not compared.
        destroyed.clear();
        auto* first = new catalogue_test::Tracked<CObjectInfoNormal>("first", &destroyed);
        first->SetVersion(CDistributeInfo::VERSION_NORMAL);
        first->SetObjectType(CObjectInfo::OTYPE_OPTION);
        owned = {first, nullptr, option("a"), option("b")};
        CObjectInfo::MakeSelectObjectType(c.selection, owned);
        EXPECT_EQ(namesOf(owned), c.kept) << c.selection;
        EXPECT_EQ(destroyed, c.destroyed) << c.selection;
        for (CObjectInfo* kept : owned) {
            // Selected later-generation records become required; first-generation ones keep
            // their type.
            EXPECT_EQ(kept->GetObjectType(),
                      kept == first ? CObjectInfo::OTYPE_OPTION : CObjectInfo::OTYPE_REQUIRED);
        }
        // Frees this case's survivors before owned is reassigned for the next case.
        CObjectInfo::Release(owned);
    }
}

// The copy comes out in list order, not selection order: "c,a" gives a, c. The list and its
// records stay, but the chosen originals become required because the pointers are shared.
TEST_F(ListOpsTest, SelectionCopySharesAndKeepsTheList) {
    owned = {option("a"), option("b"), option("c")};
    std::vector<CObjectInfo*> chosen = CObjectInfo::MakeSelectObjectTypeCopy("c,a", owned);
    EXPECT_EQ(namesOf(chosen), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(owned.size(), 3u);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(owned[0]->GetObjectType(), CObjectInfo::OTYPE_REQUIRED);
    EXPECT_EQ(owned[1]->GetObjectType(), CObjectInfo::OTYPE_OPTION);
    EXPECT_TRUE(CObjectInfo::MakeSelectObjectTypeCopy("", owned).empty());
}

// Name and CLSID counts compare exactly, so "N" finds nothing.
TEST_F(ListOpsTest, CountAndExtractFromLinkedList) {
    owned = {record("n"), record("m"), record("n"), record("k")};
    owned[0]->SetObjectCLSID("x");
    owned[2]->SetObjectCLSID("x");
    std::list<CObjectInfo*> linked(owned.begin(), owned.end());
    EXPECT_EQ(CObjectNodeListParser::CountOfObjectByObjectName("n", linked), 2);
    EXPECT_EQ(CObjectNodeListParser::CountOfObjectByObjectName("N", linked), 0);
    EXPECT_EQ(CObjectNodeListParser::CountOfObjectByCLSID("x", linked), 2);

    std::vector<CObjectInfo*> extracted = {owned[3]};
    // Extraction moves the matching pointers out of linked. The result replaces extracted's
    // earlier contents: owned[3] is gone from it.
    CObjectNodeListParser::ExtractObjectByCLSID("x", linked, extracted);
    EXPECT_EQ(extracted, (std::vector<CObjectInfo*>{owned[0], owned[2]}));
    EXPECT_EQ(std::vector<CObjectInfo*>(linked.begin(), linked.end()),
              (std::vector<CObjectInfo*>{owned[1], owned[3]}));
    // A second extraction again replaces extracted and leaves only m in linked. All records stay
    // in owned for TearDown.
    CObjectNodeListParser::ExtractObjectByObjectName("k", linked, extracted);
    EXPECT_EQ(extracted, (std::vector<CObjectInfo*>{owned[3]}));
    EXPECT_EQ(linked.size(), 1u);
}
