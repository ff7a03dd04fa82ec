// The eligibility judge: which records apply to a system and browser, which are best, and the
// install state against the browser's plug-in list.
#include <gtest/gtest.h>

#include "objectinfo/judge/Judge.h"
#include "objectinfo/records/CObjectInfoNormal.h"
#include "tests/objectinfo/TrackedRecords.h"

using namespace ObjectInfo;
using catalogue_test::namesOf;

namespace {

// One row of record conditions: the object name, the platform major and minor, the browser type
// and version texts, and the system type the record requires.
struct Spec {
    const char* name;
    int major;
    int minor;
    const char* browserType;
    const char* browserVersion;
    OBJECTINFO_SYSTYPE systemType;
};

// Tests build their plug-in records through this fixture, which keeps every record in owned, and
// judge a Mac OS X system. TearDown releases them all, so a test can create records freely and
// index owned by creation order.
class JudgeTest : public ::testing::Test {
protected:
    // Builds a 2.1 plug-in record from a Spec and appends it to owned, so owned[i] is the i-th
    // record a test made.
    CObjectInfoV21Plugin* record(const Spec& spec) {
        auto* r = new CObjectInfoV21Plugin;
        r->SetObjectName(spec.name);
        r->SetPlatformMajor(spec.major);
        r->SetPlatformMinor(spec.minor);
        r->SetBrowserType(spec.browserType);
        r->SetBrowserVersion(spec.browserVersion);
        r->SetSystemType(spec.systemType);
        owned.push_back(r);
        return r;
    }
    // Shorthand for a record that differs only by platform. The browser type safari matches the
    // default judge, an empty browser version passes, and SYSTYPE_ANY passes on either width.
    CObjectInfoV21Plugin* record(const char* name, int major, int minor) {
        return record({name, major, minor, "safari", "", SYSTYPE_ANY});
    }
    // Judge for Mac OS X at osVersion. The bit width reaches the judge through a callable that
    // returns the captured text, which lets a test pass 32, 64 or any other string.
    static Judge judge(const std::string& osVersion, const std::string& browser = "safari",
                       const std::string& browserVersion = "6.0", const std::string& bits = "64") {
        return Judge("Mac OS X", osVersion, browser, browserVersion, [bits] { return bits; });
    }
    void TearDown() override { CObjectInfo::Release(owned); }

    std::vector<CObjectInfo*> owned;
};

}  // namespace

// Major and minor are the first two dot-separated parts and anything after them is dropped. A
// missing or non-numeric part reads as 0, so "x.9" gives 0 and 9, and "" gives 0 and 0.
TEST_F(JudgeTest, OsVersionSplitsIntoMajorAndMinor) {
    const struct {
        const char* version;
        int major, minor;
    } cases[] = {{"10.8.5", 10, 8}, {"10", 10, 0}, {"", 0, 0}, {"x.9", 0, 9}, {".7", 0, 7}};
    for (const auto& c : cases) {
        Judge j = judge(c.version);
        EXPECT_EQ(j.GetOSMajor(), c.major) << c.version;
        EXPECT_EQ(j.GetOSMinor(), c.minor) << c.version;
    }
}

// A record applies when each of its platform numbers is -1 or equals the judge's. On 10.8.5 the
// records 10.8, 10.-1 and -1.8 apply, while 10.7 and 11.-1 do not. On "10" the minor is 0, so a
// 10.8 record fails there.
TEST_F(JudgeTest, PlatformConditions) {
    const struct {
        const char* os;
        int major, minor;
        bool applies;
    } cases[] = {
        {"10.8.5", 10, 8, true},  {"10.8.5", 10, 7, false},  {"10.8.5", -1, -1, true},
        {"10.8.5", 10, -1, true}, {"10.8.5", 11, -1, false}, {"10.8.5", -1, 8, true},
        {"10", 10, 0, true},      {"10", 10, 8, false},      {"10", -1, -1, true},
    };
    for (const auto& c : cases) {
        Judge j = judge(c.os);
        CObjectInfo* r = record("p", c.major, c.minor);
        EXPECT_EQ(j.isCitizen(r), c.applies) << c.os << " record " << c.major << "." << c.minor;
    }
    // The failure text puts the record's major.minor in brackets, with a -1 minor printed as it
    // is, and ends in a newline.
    Judge j = judge("10.8.5");
    EXPECT_EQ(j.citizenshipFailure(record("p", 10, 7)), "os version is not fulfill [10.7]\n");
    EXPECT_EQ(j.citizenshipFailure(record("p", 9, -1)), "os version is not fulfill [9.-1]\n");
}

// The judge's browser is c.browser at version 6.0, and an empty expected failure must go together
// with isCitizen being true. In the record, "-1" and "MOZILLA" pass any browser. An empty type
// passes only an empty browser, "SAFARI" passes safari, but the judge's "Safari" does not match
// "safari".
TEST_F(JudgeTest, BrowserTypeAndVersionConditions) {
    const struct {
        const char* browser;
        const char* type;
        const char* version;
        const char* failure;
    } cases[] = {
        {"chrome", "safari|chrome", "", ""},
        {"rome", "safari|chrome", "", ""},  // a substring search, kept as it is
        {"firefox", "safari|chrome", "", "browser type is  not fulfill [safari|chrome]\n"},
        {"safari", "", "", "browser type is  not fulfill []\n"},
        {"", "", "", ""},
        {"opera", "MOZILLA", "", ""},
        {"opera", "-1", "", ""},
        {"Safari", "safari", "", "browser type is  not fulfill [safari]\n"},
        {"safari", "SAFARI", "", ""},
        {"safari", "safari", "-1", ""},
        {"safari", "safari", "6.0", ""},
        {"safari", "safari", "6,0,0", ""},
        {"safari", "safari", "5.1.9", ""},
        {"safari", "safari", "6.0.1", "browser version is not fulfill [6.0.1]\n"},
        {"safari", "safari", "10", "browser version is not fulfill [10]\n"},
    };
    // The record version is an upper bound compared number by number, with '.' and ',' alike.
    // Against 6.0, the versions 5.1.9, 6.0 and 6,0,0 pass, while 6.0.1 and 10 fail, since 10 > 6.
    for (const auto& c : cases) {
        Judge j = judge("10.8.5", c.browser, "6.0");
        CObjectInfo* r = record({"b", -1, -1, c.type, c.version, SYSTYPE_ANY});
        EXPECT_EQ(j.citizenshipFailure(r), c.failure)
            << c.browser << " / " << c.type << " / " << c.version;
        EXPECT_EQ(j.isCitizen(r), std::string(c.failure).empty());
    }
}

// SYSTYPE_ANY and SYSTYPE_WOW64 apply on both widths, WIN32 only on "32" and WIN64 only on "64". A
// width text that is neither, such as the uname failure text, does not satisfy WIN64.
TEST_F(JudgeTest, SystemTypeConditions) {
    const struct {
        OBJECTINFO_SYSTYPE type;
        const char* bits;
        bool applies;
    } cases[] = {
        {SYSTYPE_ANY, "32", true},
        {SYSTYPE_ANY, "64", true},
        {SYSTYPE_WIN32, "32", true},
        {SYSTYPE_WIN32, "64", false},
        {SYSTYPE_WIN64, "64", true},
        {SYSTYPE_WIN64, "32", false},
        {SYSTYPE_WOW64, "32", true},
        {SYSTYPE_WOW64, "64", true},
        {SYSTYPE_WIN64, "Unknown SystemType(uname failed)", false},
    };
    for (const auto& c : cases) {
        Judge j = judge("10.8.5", "safari", "6.0", c.bits);
        CObjectInfo* r = record({"s", -1, -1, "safari", "", c.type});
        EXPECT_EQ(j.isCitizen(r), c.applies) << c.type << " on " << c.bits;
    }
    // The message prints the record's type as a number and then lists the numbering, so WIN64
    // shows as 3.
    Judge j = judge("10.8.5", "safari", "6.0", "32");
    EXPECT_EQ(j.citizenshipFailure(record({"s", -1, -1, "safari", "", SYSTYPE_WIN64})),
              "system type is not fulfill [3] 0:any 1:32 2:wow64 3:64 \n");
}

// A first-generation CObjectInfoNormal record is never a citizen, even though a plug-in record
// with an empty type passes for an empty browser. A null pointer is never a citizen either.
TEST_F(JudgeTest, RecordsWithoutBrowserConditionsNeverApply) {
    Judge j = judge("10.8.5", "", "");
    auto* first = new CObjectInfoNormal;
    owned.push_back(first);
    EXPECT_FALSE(j.isCitizen(first));
    EXPECT_FALSE(j.isCitizen(nullptr));
}

// Among applicable records of one name, the best are those that no other has a more specific
// platform than. A set major counts for more than a set minor.
TEST_F(JudgeTest, MoreSpecificPlatformIsBest) {
    record("A", -1, -1);
    record("A", 10, 8);
    record("B", -1, -1);
    record("C", 10, -1);
    record("C", 10, -1);  // equal records are both best
    record("D", 10, 8);
    record("D", 10, 9);  // not applicable on 10.8, so it does not compete
    record("E", -1, 8);
    record("E", 10, -1);  // the platform major outranks the minor

    // On 10.8: A 10.8 (owned[1]) beats A -1.-1, and B stands alone. Both C 10.-1 records tie, D
    // 10.8 is the only applicable D, and E 10.-1 (owned[8]) beats E -1.8. That gives indexes 1, 2,
    // 3, 4, 5 and 8, in owned order.
    Judge on108 = judge("10.8.5");
    std::vector<CObjectInfo*> best = on108.getBestAvailableObjects(owned);
    EXPECT_EQ(best, (std::vector<CObjectInfo*>{owned[1], owned[2], owned[3], owned[4], owned[5],
                                               owned[8]}));

    // On 10.7 the A 10.8 record does not apply, so the unconstrained A is the only best; front()
    // confirms which of the two it is.
    Judge on107 = judge("10.7");
    EXPECT_EQ(namesOf(on107.getBestAvailableObjects({owned[0], owned[1]})),
              (std::vector<std::string>{"A"}));
    EXPECT_EQ(on107.getBestAvailableObjects({owned[0], owned[1]}).front(), owned[0]);

    // The list answer agrees with isBestObject asked record by record.
    std::vector<CObjectInfo*> available;
    // available keeps the applicable records in owned order, the order the list answer also uses.
    for (CObjectInfo* r : owned)
        if (on108.isCitizen(r)) available.push_back(r);
    std::vector<CObjectInfo*> oneByOne;
    for (CObjectInfo* r : available)
        if (on108.isBestObject(r, available)) oneByOne.push_back(r);
    EXPECT_EQ(best, oneByOne);

    // owned[0] loses to the more specific owned[1] in the list. owned[1] wins against {nullptr,
    // owned[0]} even though it is not in that list, because the null entry is passed over. A null
    // candidate is never best.
    EXPECT_FALSE(on108.isBestObject(owned[0], owned));
    EXPECT_TRUE(on108.isBestObject(owned[1], {nullptr, owned[0]}));
    EXPECT_FALSE(on108.isBestObject(nullptr, owned));
}

// checkInstalled takes the first plug-in whose mimetypes hold the record's CLSID exactly, with
// case mattering. Compared with the record's objectVersion, a lower plug-in version is
// INSTALLED_OLDER and an equal or higher one is INSTALLED. With no such plug-in the result is
// NOT_INSTALLED, so a newer second entry does not help when the first is older.
TEST_F(JudgeTest, InstallStateAgainstPluginList) {
    CObjectInfoV21Plugin* object = record("obj", -1, -1);
    object->SetObjectCLSID("application/x-obj");
    object->SetObjectVersion("1,0,0,10");

    // Builds one browser plug-in entry from a version text and its MIME types.
    auto plugin = [](const char* version, std::vector<std::string> mimetypes) {
        pluginInfo p;
        p.name = "Obj Plug-in";
        p.version = version;
        p.mimetypes = std::move(mimetypes);
        return p;
    };
    const struct {
        const char* what;
        std::vector<pluginInfo> plugins;
        int state;
    } cases[] = {
        {"empty list", {}, Judge::NOT_INSTALLED},
        {"other type", {plugin("9", {"application/x-other"})}, Judge::NOT_INSTALLED},
        {"case differs", {plugin("9", {"Application/X-Obj"})}, Judge::NOT_INSTALLED},
        {"older", {plugin("1.0.0.9", {"a", "application/x-obj"})}, Judge::INSTALLED_OLDER},
        {"equal", {plugin("1.0.0.10", {"application/x-obj"})}, Judge::INSTALLED},
        {"newer", {plugin("1.1", {"application/x-obj"})}, Judge::INSTALLED},
        {"first entry decides",
         {plugin("1.0", {"application/x-obj"}), plugin("2.0", {"application/x-obj"})},
         Judge::INSTALLED_OLDER},
    };
    Judge j = judge("10.8.5");
    for (auto c : cases) EXPECT_EQ(j.checkInstalled(object, c.plugins), c.state) << c.what;
    // Versions compare number by number, whatever the separators.
    object->SetObjectVersion("1,9");
    // "1,9" against "1.10": the second numbers compare as 9 < 10, so the plug-in is newer and
    // counts as installed.
    std::vector<pluginInfo> newer = {plugin("1.10", {"application/x-obj"})};
    EXPECT_EQ(j.checkInstalled(object, newer), Judge::INSTALLED);
    std::vector<pluginInfo> none;
    // A null record is NOT_INSTALLED, here with an empty list.
    EXPECT_EQ(j.checkInstalled(nullptr, none), Judge::NOT_INSTALLED);
}
