// The catalogue's opt-in integrity fields: an object's objectSize and the header's expireDate.
#include <gtest/gtest.h>

#include "objectinfo/document/CLocalObjectInfoLoader.h"
#include "objectinfo/document/ExpireDate.h"
#include "objectinfo/records/CObjectInfoV21Plugin.h"
#include "tests/support/TempDir.h"

using namespace ObjectInfo;
using quillmar::testing::TempDir;

namespace {

// Owns what one load produces and releases the objects when it goes out of scope, even after a
// failed ASSERT; result starts at -1, which no finished load gives in these tests.
struct Loaded {
    CDistributeInfo header;
    std::vector<CObjectInfo*> objects;
    int result = -1;
    ~Loaded() { CObjectInfo::Release(objects); }
};

// A 2.2 document with `header` among its header elements and one object per entry of
// `objectExtras` (each the extra children of that object).
void load(const std::string& header, const std::vector<std::string>& objectExtras, Loaded& loaded) {
    // The header text follows version inside the root, and each object is named o0, o1 and so on
    // by position, so a kept object can be told apart.
    std::string xml =
        "<?xml version=\"1.0\"?>\n<MacPluginInstallInfo><version>2.2</version>" + header;
    for (size_t i = 0; i < objectExtras.size(); ++i) {
        xml += "<object><objectName>o" + std::to_string(i) + "</objectName>" + objectExtras[i] +
               "</object>";
    }
    xml += "</MacPluginInstallInfo>\n";
    TempDir dir;
    // The document is read back through the loader's file path, while dir is still in scope; Load
    // gets empty text as its third argument.
    CLocalObjectInfoLoader loader(dir.write("catalogue.xml", xml));
    loaded.result = loader.Load(loaded.header, loaded.objects, "");
}

// Every object of the document: those whose objectSize reads keep it, the others are refused.
TEST(ObjectSize, ReadsPositiveDecimalBytesAndRefusesTheRest) {
    const struct {
        const char* element;  // "" for no element at all
        bool kept;
        int64_t size;
    } cases[] = {
        {"", true, 0},
        {"<objectSize>1</objectSize>", true, 1},
        {"<objectSize> 1048576 </objectSize>", true, 1048576},  // the reader trims the text
        {"<objectSize>9223372036854775807</objectSize>", true, INT64_MAX},
        {"<objectSize>0</objectSize>", false, 0},
        {"<objectSize>-5</objectSize>", false, 0},
        {"<objectSize>+5</objectSize>", false, 0},
        {"<objectSize>12kB</objectSize>", false, 0},
        {"<objectSize>1.5</objectSize>", false, 0},
        {"<objectSize>9223372036854775808</objectSize>", false, 0},
        {"<objectSize></objectSize>", false, 0},
        {"<objectSize>1</objectSize><objectSize>x</objectSize>", false, 0},  // the later counts
    };
    // INT64_MAX itself reads, one more is refused as overflow; signs, units, fractions and empty
    // text are refused; of two elements the later one decides.
    for (const auto& c : cases) {
        Loaded loaded;
        // Each case puts its element in the first object and a valid objectSize of 7 in the
        // second.
        load("", {c.element, "<objectSize>7</objectSize>"}, loaded);
        // Refusing an object is not a load failure: Load still answers 1.
        ASSERT_EQ(loaded.result, 1) << c.element;
        // The well-formed second object is never taken down with the first.
        ASSERT_EQ(loaded.objects.size(), c.kept ? 2u : 1u) << c.element;
        // The last object is o1 whether o0 was refused or kept, so its size of 7 is checked in
        // every case.
        auto* last = dynamic_cast<CObjectInfoV21Plugin*>(loaded.objects.back());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->GetObjectSize(), 7);
        if (c.kept) {
            auto* first = dynamic_cast<CObjectInfoV21Plugin*>(loaded.objects.front());
            EXPECT_EQ(first->GetObjectName(), "o0");
            EXPECT_EQ(first->GetObjectSize(), c.size) << c.element;
        }
    }
}

TEST(ExpireDate, HeaderElementIsKeptWithItsPresence) {
    Loaded without, empty, dated;
    load("", {""}, without);
    // The capitalised ExpireDate is taken too, and an empty element still counts as present with
    // empty text, while the dated one is trimmed.
    load("<ExpireDate/>", {""}, empty);
    load("<expireDate> 2027-01-31 </expireDate>", {""}, dated);
    EXPECT_FALSE(without.header.HasExpireDate());
    EXPECT_TRUE(empty.header.HasExpireDate());
    EXPECT_EQ(empty.header.GetExpireDate(), "");
    EXPECT_TRUE(dated.header.HasExpireDate());
    EXPECT_EQ(dated.header.GetExpireDate(), "2027-01-31");
}

TEST(ExpireDate, MomentsOfTheIsoForms) {
    const struct {
        const char* text;
        const char* moment;  // as isoUtcText writes it; "" when the text must not read
    } cases[] = {
        // A date lasts its whole day in UTC.
        {"2027-01-31", "2027-02-01T00:00:00Z"},
        {"2024-02-29", "2024-03-01T00:00:00Z"},
        {"1999-12-31", "2000-01-01T00:00:00Z"},
        {"2027-03-31T12:00:00Z", "2027-03-31T12:00:00Z"},
        {"2027-03-31T12:00Z", "2027-03-31T12:00:00Z"},
        {"2027-03-31T12:00:00.250Z", "2027-03-31T12:00:00Z"},
        {"2027-03-31T21:00:00+09:00", "2027-03-31T12:00:00Z"},
        {"2027-03-31T07:30:00-0430", "2027-03-31T12:00:00Z"},
        {"2027-03-31T03:00+09", "2027-03-30T18:00:00Z"},
        {"", ""},
        {"2027-3-31", ""},
        {"2027/03/31", ""},
        {"2023-02-29", ""},
        {"2027-04-31", ""},
        {"2027-13-01", ""},
        {"2027-03-31T12:00:00", ""},  // no zone
        {"2027-03-31T24:00:00Z", ""},
        {"2027-03-31T12:60Z", ""},
        {"2027-03-31T12:00:00.Z", ""},
        {"2027-03-31T12:00:00+25:00", ""},
        {"2027-03-31 12:00:00Z", ""},
        {"2027-03-31Z", ""},
        {"2027-03-31T12:00:00Zjunk", ""},
        {"31.03.2027", ""},
        {"tomorrow", ""},
    };
    // read must be true exactly where a moment is given; a date lasts to the next UTC midnight,
    // and an offset is subtracted, so 21:00+09:00 is 12:00Z and 03:00+09 is 18:00Z the day before;
    // fractions are dropped.
    for (const auto& c : cases) {
        std::time_t moment = 0;
        const bool read = expiryMomentOf(c.text, moment);
        EXPECT_EQ(read, *c.moment != '\0') << c.text;
        if (read) {
            EXPECT_EQ(isoUtcText(moment), c.moment) << c.text;
        }
    }
}

TEST(ExpireDate, StateAtAMoment) {
    std::time_t moment = 0;
    // moment is the first second of 2027 in UTC.
    ASSERT_TRUE(expiryMomentOf("2027-01-01T00:00:00Z", moment));
    std::time_t out = 0;
    // Without the element the state is NONE whatever the text; with it, empty text is UNREADABLE.
    EXPECT_EQ(expiryStateOf(false, "", moment, out), ExpiryState::NONE);
    EXPECT_EQ(expiryStateOf(true, "", moment, out), ExpiryState::UNREADABLE);
    // VALID only strictly before the expiry, and out receives the parsed moment; at the moment
    // itself the state is PASSED.
    EXPECT_EQ(expiryStateOf(true, "2027-01-01T00:00:00Z", moment - 1, out), ExpiryState::VALID);
    EXPECT_EQ(out, moment);
    EXPECT_EQ(expiryStateOf(true, "2027-01-01T00:00:00Z", moment, out), ExpiryState::PASSED);
    // A plain 2026-12-31 lasts until the next midnight, which is moment, so one second earlier it
    // is still valid.
    EXPECT_EQ(expiryStateOf(true, "2026-12-31", moment - 1, out), ExpiryState::VALID);
}

}  // namespace
