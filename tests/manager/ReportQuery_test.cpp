// The report queries as plain text: exact fields, order and encodings, with no browser.
#include "manager/ReportQuery.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The baseline client for every case below. Its expected text shows that fields are encoded
// differently: osInfo's points become %2E while userAddr's points and userSerial's dashes pass
// through. browserVersion "6.0.5" yields browserInfo=6%2E0%2E5 and browserVersion=6, the text
// before the first point. platformMinor 9.0f prints as 9.
ClientInfoFields macClient() {
    ClientInfoFields fields;
    fields.browserName = "safari";
    fields.browserVersion = "6.0.5";
    fields.osInfo = "Mac OS X 10.9.5";
    fields.systemType = "x86_64";
    fields.userAddr = "192.168.0.7";
    fields.userSerial = "00-1C-42-AA-BB-CC";
    fields.platformMajor = 1010;
    fields.platformMinor = 9.0f;
    return fields;
}

// Splits on "&" and keeps each field's text before its first "=". A field without "=" becomes a
// name whole, because find gives npos and substr then takes everything, so a value that leaked a
// raw "&" shows up as an extra name.
std::vector<std::string> fieldNames(const std::string& query) {
    std::vector<std::string> names;
    std::istringstream in(query);
    for (std::string field; std::getline(in, field, '&');) {
        names.push_back(field.substr(0, field.find('=')));
    }
    return names;
}

TEST(ClientInfoQuery, ExactText) {
    struct Case {
        const char* what;
        ClientInfoFields fields;
        std::string expected;
    };
    // A name that already starts with a capital is kept, a version without a point goes whole into
    // both version fields, and a fractional minor keeps its fraction (10.5 rather than 9).
    ClientInfoFields upperCase = macClient();
    upperCase.browserName = "Chrome";
    upperCase.browserVersion = "30";
    upperCase.platformMinor = 10.5f;
    // A name from a digit gets no capital, and an empty version leaves both browserInfo and
    // browserVersion empty.
    ClientInfoFields digitFirst = macClient();
    digitFirst.browserName = "2browser";
    digitFirst.browserVersion = "";
    // Every case expects clientSeq=0, including the default-constructed fields, whose numbers
    // print as 0 and whose strings as empty values.
    const Case cases[] = {
        {"a Mac Safari", macClient(),
         "browserInfo=6%2E0%2E5&browserName=Safari&browserVersion=6&clientSeq=0"
         "&osInfo=Mac+OS+X+10%2E9%2E5&systemType=x86_64&userAddr=192.168.0.7"
         "&userSerial=00-1C-42-AA-BB-CC&platformMajor=1010&platformMinor=9"},
        {"a capital name, a version without a point, a fractional minor", upperCase,
         "browserInfo=30&browserName=Chrome&browserVersion=30&clientSeq=0"
         "&osInfo=Mac+OS+X+10%2E9%2E5&systemType=x86_64&userAddr=192.168.0.7"
         "&userSerial=00-1C-42-AA-BB-CC&platformMajor=1010&platformMinor=10.5"},
        {"a name from a digit, no version", digitFirst,
         "browserInfo=&browserName=2browser&browserVersion=&clientSeq=0"
         "&osInfo=Mac+OS+X+10%2E9%2E5&systemType=x86_64&userAddr=192.168.0.7"
         "&userSerial=00-1C-42-AA-BB-CC&platformMajor=1010&platformMinor=9"},
        {"nothing known", ClientInfoFields{},
         "browserInfo=&browserName=&browserVersion=&clientSeq=0&osInfo=&systemType=&userAddr="
         "&userSerial=&platformMajor=0&platformMinor=0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clientInfoQuery(c.fields), c.expected) << c.what;
    }
}

// The braced values fill sequence number, CLSID, name, result code and message in that order. The
// message is base64 of its UTF-8 bytes, then URL-encoded, so "=" padding becomes %3D. In the long
// case 4 Hangul syllables (12 bytes), "\n" and 39 "x" make 52 bytes: 17 full groups plus one byte
// give 72 characters, broken after 64, so 8 remain as "eHh4eA==" after an encoded %0A.
TEST(InstallReportQuery, ExactText) {
    struct Case {
        const char* what;
        InstallReportFields fields;
        std::string expected;
    };
    const Case cases[] = {
        {"the download request",
         {"17", "application/x-a", "A", 2, "다운로드 요청"},
         "clientSeq=17&objectCLSID=application%2Fx%2Da&objectName=A&resultCode=2"
         "&resultMessage=64uk7Jq066Gc65OcIOyalOyyrQ%3D%3D&messageEncoding=UTF-8"},
        {"no sequence number yet, no message",
         {"", "c l", "이름", 0, ""},
         "clientSeq=&objectCLSID=c+l&objectName=%EC%9D%B4%EB%A6%84&resultCode=0"
         "&resultMessage=&messageEncoding=UTF-8"},
        // 52 bytes: base64 breaks its line after 64 characters, and the break is encoded.
        {"a long message",
         {"17", "c", "A", 1, "설치실패\n" + std::string(39, 'x')},
         "clientSeq=17&objectCLSID=c&objectName=A&resultCode=1&resultMessage="
         "7ISk7LmY7Iuk7YyoCnh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
         "%0AeHh4eA%3D%3D&messageEncoding=UTF-8"},
        // A browser drops tabs and line breaks from an address before anything else.
        {"a sequence number with tabs and line breaks",
         {"\t2014-0007 a\r\n", "c", "A", 0, ""},
         "clientSeq=2014%2D0007+a&objectCLSID=c&objectName=A&resultCode=0&resultMessage="
         "&messageEncoding=UTF-8"},
        {"a negative code",
         {"1", "c", "A", -1, ""},
         "clientSeq=1&objectCLSID=c&objectName=A&resultCode=-1&resultMessage="
         "&messageEncoding=UTF-8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installReportQuery(c.fields), c.expected) << c.what;
    }
}

// Whatever a value holds, each report keeps exactly its own fields and no "#" cuts it short.
TEST(ReportQueries, NoValueCanAddOrCutAField) {
    // Each entry carries a field separator, a fragment mark, a name/value "=", a percent escape, a
    // plus, CR LF or a tab with multibyte UTF-8, the characters a raw query would misread.
    const std::string hostile[] = {
        "6.0.5&userSerial=FORGED#",         "a=b&c=d",           "%26%23", "x y+z", "?clientSeq=1",
        "line\r\nGET /forged HTTP/1.1\r\n", "\xEC\x84\xA4\tend",
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text);
        ClientInfoFields client = macClient();
        // One text in three client fields at once, including the name and version that are
        // capitalised and cut at a point.
        client.browserName = client.browserVersion = client.osInfo = text;
        const std::string clientQuery = clientInfoQuery(client);
        EXPECT_EQ(fieldNames(clientQuery),
                  (std::vector<std::string>{"browserInfo", "browserName", "browserVersion",
                                            "clientSeq", "osInfo", "systemType", "userAddr",
                                            "userSerial", "platformMajor", "platformMinor"}));
        // A raw "#" would end the query for whoever reads the address, dropping every later field.
        EXPECT_EQ(clientQuery.find('#'), std::string::npos);

        // The same text in every string field of the install report; only the result code is
        // fixed.
        const std::string installQuery = installReportQuery({text, text, text, 1, text});
        EXPECT_EQ(fieldNames(installQuery),
                  (std::vector<std::string>{"clientSeq", "objectCLSID", "objectName", "resultCode",
                                            "resultMessage", "messageEncoding"}));
        EXPECT_EQ(installQuery.find('#'), std::string::npos);
    }
}

// The query follows "?" when the configured address has none and "&" when it already has a query,
// and an empty address leaves just "?" and the query.
TEST(ReportUrl, JoinsTheConfiguredAddress) {
    EXPECT_EQ(reportUrl("http://log.test/install", "a=1"), "http://log.test/install?a=1");
    EXPECT_EQ(reportUrl("http://log.test/install?site=1", "a=1"),
              "http://log.test/install?site=1&a=1");
    EXPECT_EQ(reportUrl("", "a=1"), "?a=1");
}

}  // namespace
