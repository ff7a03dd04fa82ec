// The log-server report URLs: target joining, field order and encodings.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/manager/ManagerHarness.h"

namespace {

using Access = QuillmarObjectTestAccess;

class ReportTest : public ::testing::Test {
protected:
    ManagerHarness h;
    QuillmarObject& m() { return *h.manager; }

    // The last request's query fields after `prefix`, as a server reads them: names and
    // form-decoded values, in order, up to a "#" (which a browser never sends).
    std::vector<std::pair<std::string, std::string>> fieldsAfter(const std::string& prefix) {
        std::string query = h.lastRequest();
        EXPECT_EQ(query.rfind(prefix, 0), 0u) << query;
        query = query.substr(prefix.size());
        query = query.substr(0, query.find('#'));
        std::vector<std::pair<std::string, std::string>> fields;
        std::istringstream in(query);
        for (std::string field; std::getline(in, field, '&');) {
            const size_t equals = field.find('=');
            fields.emplace_back(field.substr(0, equals), equals == std::string::npos
                                                             ? ""
                                                             : decode(field.substr(equals + 1)));
        }
        return fields;
    }
    static std::string decode(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out += ' ';
            } else if (text[i] == '%' && i + 2 < text.size()) {
                out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }
    static std::vector<std::string> namesOf(
        const std::vector<std::pair<std::string, std::string>>& fields) {
        std::vector<std::string> names;
        for (const auto& field : fields) names.push_back(field.first);
        return names;
    }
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
        "http://log.test/client?site=1&browserInfo=6%2E0%2E5&browserName=Safari&browserVersion=6"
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

// Whatever the page names as its browser, and whatever the log server and the catalogue put in
// the install reports, every report carries exactly its own fields, each value coming back
// whole: nothing a value holds can add a field or cut the report short.
TEST_F(ReportTest, NoValueCanAddOrCutAField) {
    const std::string hostile[] = {
        "6.0.5&userSerial=FORGED#",         "1#",           "a=b&c=d",           "%26%23", "x y+z",
        "line\r\nGET /forged HTTP/1.1\r\n", "?clientSeq=1", "\xEC\x84\xA4\tend",
    };
    m().SetConfigure("clientinfosendurl", "http://log.test/client?site=1");
    m().SetConfigure("installlogsendurl", "http://log.test/install");
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text);
        ASSERT_EQ(m().SetConfigure("browser", "safari/" + text), 0);
        m().sendClientInfo();
        const auto client = fieldsAfter("http://log.test/client?site=1&");
        EXPECT_EQ(namesOf(client),
                  (std::vector<std::string>{"browserInfo", "browserName", "browserVersion",
                                            "clientSeq", "osInfo", "systemType", "userAddr",
                                            "userSerial", "platformMajor", "platformMinor"}));
        if (client.size() == 10) {
            EXPECT_EQ(client[0].second, text);
            EXPECT_EQ(client[2].second, text.substr(0, text.find('.')));
        }
        // The name is what comes before the first "/".
        const std::string name = text.substr(0, text.find('/'));
        ASSERT_EQ(m().SetConfigure("browser", name + "/6.0"), 0);
        m().sendClientInfo();
        const auto named = fieldsAfter("http://log.test/client?site=1&");
        ASSERT_EQ(named.size(), 10u);
        EXPECT_EQ(named[1].second.substr(1), name.substr(1));

        Access::setClientSeq(m(), text);
        m().sendInstallLog(QuillmarObject::STATUS_NEXT_OBJECT, text, text, text, 1);
        const auto install = fieldsAfter("http://log.test/install?");
        EXPECT_EQ(namesOf(install),
                  (std::vector<std::string>{"clientSeq", "objectCLSID", "objectName", "resultCode",
                                            "resultMessage", "messageEncoding"}));
        // (The sequence number may lose its line breaks, as a browser drops them.)
        if (install.size() == 6) {
            EXPECT_EQ(install[1].second, text);
            EXPECT_EQ(install[2].second, text);
        }
    }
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
