// The object records: defaults, policy words, system types, display names, the per-class
// answers, URL completion and Release.
#include <gtest/gtest.h>

#include <memory>

#include "objectinfo/parsers/CObjectInfoFactory.h"
#include "objectinfo/records/CObjectInfoNormal.h"
#include "objectinfo/records/CObjectInfoV22.h"
#include "tests/objectinfo/TrackedRecords.h"

using namespace ObjectInfo;
using catalogue_test::TrackedRecord;

// A bare record starts with check text "must", object version "-1,-1,-1,-1", platform -1.-1,
// SYSTYPE_ANY, a required type, status 0 and empty texts. A V22 record adds empty browser fields,
// an empty verify text and no policy files.
TEST(ObjectRecord, ConstructorDefaults) {
    CObjectInfo record;
    EXPECT_EQ(record.GetCheckModeText(), "must");
    EXPECT_EQ(record.GetVersion(), CDistributeInfo::VERSION_NORMAL);
    EXPECT_EQ(record.GetObjectVersion(), "-1,-1,-1,-1");
    EXPECT_EQ(record.GetPlatformMajor(), -1);
    EXPECT_EQ(record.GetPlatformMinor(), -1);
    EXPECT_EQ(record.GetSystemType(), SYSTYPE_ANY);
    EXPECT_EQ(record.GetObjectType(), CObjectInfo::OTYPE_REQUIRED);
    EXPECT_EQ(record.GetStatus(), 0);
    EXPECT_FALSE(record.IsForceInstall());
    for (const std::string& text :
         {record.GetDisplayName(), record.GetObjectName(), record.GetObjectCLSID(),
          record.GetDownloadURL(), record.GetBackupURL(), record.GetDescription(),
          record.GetUninstallKey()})
        EXPECT_EQ(text, "");
    CObjectInfoV22 plugin;
    EXPECT_EQ(plugin.GetBrowserType(), "");
    EXPECT_EQ(plugin.GetBrowserVersion(), "");
    EXPECT_EQ(plugin.GetVerifyModeText(), "");
    EXPECT_EQ(plugin.GetObjectHash(), "");
    EXPECT_TRUE(plugin.GetEpFiles().empty());
}

// A V21 record falls back to the object name while no display name is set. CObjectInfoNormal
// ignores a set display name and returns the object name with " ." appended, also when called
// through a base reference.
TEST(ObjectRecord, DisplayNameFallsBackToObjectName) {
    CObjectInfoV21 record;
    record.SetObjectName("obj");
    EXPECT_EQ(record.GetDisplayName(), "obj");
    record.SetDisplayName("Shown");
    EXPECT_EQ(record.GetDisplayName(), "Shown");

    CObjectInfoNormal first;
    first.SetObjectName("obj");
    first.SetDisplayName("Shown");
    CObjectInfo& asBase = first;
    EXPECT_EQ(asBase.GetDisplayName(), "obj .");
}

// Only the exact lower-case words ignore, must and confirm are recognised. Any other text,
// including other case, extra letters or a leading space, reads as MODE_MUST, and check and verify
// modes follow the same rule.
TEST(ObjectRecord, PolicyWordsAreExactAndDefaultToMust) {
    const struct {
        const char* word;
        int mode;
    } cases[] = {
        {"ignore", MODE_IGNORE}, {"must", MODE_MUST},    {"confirm", MODE_CONFIRM},
        {"", MODE_MUST},         {"IGNORE", MODE_MUST},  {"Ignore", MODE_MUST},
        {"Confirm", MODE_MUST},  {"ignored", MODE_MUST}, {"confirmation", MODE_MUST},
        {" ignore", MODE_MUST},
    };
    for (const auto& c : cases) {
        CObjectInfoV21 record;
        record.SetCheckMode(c.word);
        record.SetVerifyMode(c.word);
        EXPECT_EQ(record.GetCheckMode(), c.mode) << c.word;
        EXPECT_EQ(record.GetVerifyMode(), c.mode) << c.word;
    }
    // A 2.1 record without a signVerify element is checked as "must".
    EXPECT_EQ(CObjectInfoV21().GetVerifyMode(), MODE_MUST);
}

// Texts match exactly. "-1" is ANY, "WOW64" is WOW64, and "64" or "WIN64" is WIN64. Anything else,
// lower-case forms and "" included, becomes SYSTYPE_WIN32, and the string setter maps the same
// way.
TEST(ObjectRecord, SystemTypeFromText) {
    const struct {
        const char* text;
        OBJECTINFO_SYSTYPE type;
    } cases[] = {
        {"-1", SYSTYPE_ANY},      {"", SYSTYPE_WIN32},       {"32", SYSTYPE_WIN32},
        {"WIN32", SYSTYPE_WIN32}, {"WOW64", SYSTYPE_WOW64},  {"64", SYSTYPE_WIN64},
        {"WIN64", SYSTYPE_WIN64}, {"win32", SYSTYPE_WIN32},  {"wow64", SYSTYPE_WIN32},
        {"win64", SYSTYPE_WIN32}, {"x86_64", SYSTYPE_WIN32}, {"0", SYSTYPE_WIN32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CObjectInfo::GetSystemTypeFromString(c.text), c.type) << c.text;
        CObjectInfo record;
        record.SetSystemType(std::string(c.text));
        EXPECT_EQ(record.GetSystemType(), c.type) << c.text;
    }
}

// Uninstall is disabled for "none" in any case, but surrounding spaces are not trimmed.
TEST(ObjectRecord, UninstallDisabledOnlyForNoneInAnyCase) {
    const struct {
        const char* key;
        bool disabled;
    } cases[] = {{"none", true},   {"NONE", true},   {"NoNe", true},
                 {" none", false}, {"none ", false}, {"", false}};
    for (const auto& c : cases) {
        CObjectInfo record;
        record.SetUninstallKey(c.key);
        EXPECT_EQ(record.IsUninstallDisable(), c.disabled) << c.key;
    }
}

// GetBrowserTypes clears the output first and drops the empty pieces between '|'. It returns ""
// here and leaves the stored text as set.
TEST(ObjectRecord, BrowserTypesDropEmptyPieces) {
    CObjectInfoV21 record;
    std::vector<std::string> types = {"stale"};
    record.SetBrowserType("safari||chrome|");
    EXPECT_EQ(record.GetBrowserTypes(types), "");
    EXPECT_EQ(types, (std::vector<std::string>{"safari", "chrome"}));
    EXPECT_EQ(record.GetBrowserType(), "safari||chrome|");
    record.SetBrowserType("");
    record.GetBrowserTypes(types);
    EXPECT_TRUE(types.empty());
}

// The factory makes a record for every generation except UNKNOWN, which gives nullptr. No fresh
// record reports itself installed, and UnInstall returns 1 only for VERSION_21_PLUGIN and
// VERSION_22 and 0 for the rest.
TEST(ObjectRecord, FactoryClassesAndTheirAnswers) {
    const struct {
        CDistributeInfo::VERSION version;
        bool made;
        int uninstall;
    } cases[] = {
        {CDistributeInfo::VERSION_NORMAL, true, 0}, {CDistributeInfo::VERSION_20, true, 0},
        {CDistributeInfo::VERSION_21, true, 0},     {CDistributeInfo::VERSION_21_PLUGIN, true, 1},
        {CDistributeInfo::VERSION_22, true, 1},     {CDistributeInfo::VERSION_UNKNOWN, false, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CObjectInfo> record(CObjectInfoFactory::GetObjectInfo(c.version));
        ASSERT_EQ(record != nullptr, c.made) << c.version;
        if (!record) continue;
        EXPECT_FALSE(record->IsInstall()) << c.version;
        EXPECT_EQ(record->UnInstall(), c.uninstall) << c.version;
    }
    // VERSION_22 yields a CObjectInfoV22, while VERSION_21 yields a CObjectInfoV21 that is not the
    // plug-in subclass.
    std::unique_ptr<CObjectInfo> v22(
        CObjectInfoFactory::GetObjectInfo(CDistributeInfo::VERSION_22));
    EXPECT_NE(dynamic_cast<CObjectInfoV22*>(v22.get()), nullptr);
    std::unique_ptr<CObjectInfo> v21(
        CObjectInfoFactory::GetObjectInfo(CDistributeInfo::VERSION_21));
    EXPECT_EQ(dynamic_cast<CObjectInfoV21Plugin*>(v21.get()), nullptr);
    EXPECT_NE(dynamic_cast<CObjectInfoV21*>(v21.get()), nullptr);
}

// The answer follows the version set on the record, not its class: a V22 record tagged
// VERSION_21_PLUGIN answers true.
TEST(ObjectRecord, MozillaVersionOnlyForPluginGeneration) {
    CObjectInfoV22 record;
    record.SetVersion(CDistributeInfo::VERSION_21_PLUGIN);
    EXPECT_TRUE(record.IsMozillaVersion());
    record.SetVersion(CDistributeInfo::VERSION_22);
    EXPECT_FALSE(record.IsMozillaVersion());
}

TEST(ObjectRecord, FillCabDomainCompletesRelativeUrlsOnly) {
    std::vector<CObjectInfo*> records = {new CObjectInfoV22, nullptr, new CObjectInfoV22};
    records[0]->SetDownloadURL("/pkg/a.dmg");
    records[0]->SetBackupURL("https://mirror.example/a.dmg");
    records[2]->SetDownloadURL("pkg/relative-without-slash.dmg");
    records[2]->SetBackupURL("");

    // With an empty domain the URL stays relative, so a later call with a real domain can still
    // complete it.
    CObjectInfo::FillCabDomain("", records);
    EXPECT_EQ(records[0]->GetDownloadURL(), "/pkg/a.dmg");

    CObjectInfo::FillCabDomain("https://site.example", records);
    EXPECT_EQ(records[0]->GetDownloadURL(), "https://site.example/pkg/a.dmg");
    EXPECT_EQ(records[0]->GetBackupURL(), "https://mirror.example/a.dmg");
    EXPECT_EQ(records[2]->GetDownloadURL(), "pkg/relative-without-slash.dmg");
    EXPECT_EQ(records[2]->GetBackupURL(), "");
    CObjectInfo::Release(records);
}

// Release deletes each non-null record once, in list order, passes over nulls and leaves the
// vector empty.
TEST(ObjectRecord, ReleaseDestroysEveryRecordOnceAndEmpties) {
    std::vector<std::string> destroyed;
    std::vector<CObjectInfo*> records = {new TrackedRecord("a", &destroyed), nullptr,
                                         new TrackedRecord("b", &destroyed)};
    CObjectInfo::Release(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "b"}));
    CObjectInfo::Release(records);  // a second Release of the emptied list does nothing
    EXPECT_EQ(destroyed.size(), 2u);
}
