// The log-server report URLs: target joining, field order and encodings.
#include <gtest/gtest.h>

#include "tests/manager/ManagerHarness.h"

namespace {

using Access = QuillmarObjectTestAccess;

class ReportTest : public ::testing::Test {
protected:
    ManagerHarness h;
    QuillmarObject& m() { return *h.manager; }
};

TEST_F(ReportTest, InstallReportJoinsTheConfiguredUrl) {
    struct Case {
        std::string configured;
        std::string prefix;
    };
    const Case cases[] = {
        {"http://log.test/install", "http://log.test/install?clientSeq="},
        {"http://log.test/install?a=b", "http://log.test/install?a=b&clientSeq="},
        {"", "?clientSeq="},
    };
    for (const Case& c : cases) {
        m().SetConfigure("installlogsendurl", c.configured);
        m().sendInstallLog(QuillmarObject::STATUS_NEXT_OBJECT, "application/x-a", "A", "", 0);
        EXPECT_EQ(h.lastRequest(), c.prefix +
                                       "&objectCLSID=application%2Fx%2Da&objectName=A&resultCode=0"
                                       "&resultMessage=&messageEncoding=UTF-8");
        EXPECT_EQ(Access::status(m()), QuillmarObject::STATUS_NEXT_OBJECT);
    }
}

TEST_F(ReportTest, InstallReportMessageIsBase64ThenUrlEncoded) {
    m().SetConfigure("installlogsendurl", "http://log.test/i");
    Access::setClientSeq(m(), "17");
    // 52 bytes: the base64 text breaks its line after 64 characters.
    const std::string message = "설치실패\n" + std::string(39, 'x');
    m().sendInstallLog(QuillmarObject::STATUS_DOWNLOAD_REPORTED, "c l", "이름", message, 1);
    EXPECT_EQ(h.lastRequest(),
              "http://log.test/i?clientSeq=17&objectCLSID=c+l&objectName=%EC%9D%B4%EB%A6%84"
              "&resultCode=1&resultMessage="
              "7ISk7LmY7Iuk7YyoCnh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
              "%0AeHh4eA%3D%3D&messageEncoding=UTF-8");
    EXPECT_EQ(Access::status(m()), QuillmarObject::STATUS_DOWNLOAD_REPORTED);
}

// The log server's sequence number is encoded like every other value: a "#" would cut the
// report short, an "&" would add a field.
TEST_F(ReportTest, ClientSeqIsEncodedLikeEveryOtherValue) {
    m().SetConfigure("installlogsendurl", "http://log.test/i");
    Access::setClientSeq(m(), "12#x&objectName=forged y");
    m().sendInstallLog(QuillmarObject::STATUS_NEXT_OBJECT, "c", "A", "", 0);
    EXPECT_EQ(h.lastRequest(),
              "http://log.test/i?clientSeq=12%23x%26objectName%3Dforged+y&objectCLSID=c"
              "&objectName=A&resultCode=0&resultMessage=&messageEncoding=UTF-8");
}

// A browser drops tabs and line breaks from an address: a sequence number that the server's
// reply ended with a line break is delivered without it, whatever else it holds encoded.
TEST_F(ReportTest, ClientSeqLosesTabsAndLineBreaksBeforeEncoding) {
    m().SetConfigure("installlogsendurl", "http://log.test/i");
    Access::setClientSeq(m(), "\t2014-0007 a\r\n");
    m().sendInstallLog(QuillmarObject::STATUS_NEXT_OBJECT, "c", "A", "", 0);
    EXPECT_EQ(h.lastRequest(),
              "http://log.test/i?clientSeq=2014%2D0007+a&objectCLSID=c&objectName=A&resultCode=0"
              "&resultMessage=&messageEncoding=UTF-8");
}

TEST_F(ReportTest, ClientReportFieldsInOrder) {
    m().SetConfigure("browser", "safari/6.0.5");
    m().SetConfigure("clientinfosendurl", "http://log.test/client?site=1");
    Access::setClientSeq(m(), "99");  // a second run still sends "0"
    m().sendClientInfo();
    const std::string url = h.lastRequest();
    const std::string start =
        "http://log.test/client?site=1&browserInfo=6.0.5&browserName=Safari&browserVersion=6"
        "&clientSeq=0&osInfo=";
    ASSERT_EQ(url.substr(0, start.size()), start) << url;
    size_t previous = 0;
    for (const char* field : {"&osInfo=", "&systemType=", "&userAddr=", "&userSerial=",
                              "&platformMajor=1010", "&platformMinor=9"}) {
        size_t at = url.find(field);
        ASSERT_NE(at, std::string::npos) << field << " in " << url;
        EXPECT_GT(at, previous) << field;
        previous = at;
    }
    EXPECT_EQ(url.substr(url.size() - std::string("&platformMinor=9").size()), "&platformMinor=9");
    EXPECT_EQ(Access::status(m()), QuillmarObject::STATUS_CLIENT_INFO);
}

TEST_F(ReportTest, BrowserNameIsCapitalisedOnlyFromALowerCaseLetter) {
    for (const auto& [browser, expected] : std::vector<std::pair<std::string, std::string>>{
             {"opera/12.16", "&browserName=Opera&"},
             {"2browser/1", "&browserName=2browser&"},
             {"Chrome/30.1", "&browserName=Chrome&"}}) {
        m().SetConfigure("browser", browser);
        m().sendClientInfo();
        EXPECT_NE(h.lastRequest().find(expected), std::string::npos) << h.lastRequest();
    }
}

}  // namespace
