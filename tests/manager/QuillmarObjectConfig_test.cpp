// Configuration keys, the default domain and the small system queries of the install manager.
#include <gtest/gtest.h>

#include "tests/manager/ManagerHarness.h"

namespace {

using Access = QuillmarObjectTestAccess;

class ConfigTest : public ::testing::Test {
protected:
    ManagerHarness h;
    QuillmarObject& m() { return *h.manager; }
};

// One fake browser at a time: each case has a harness of its own.
TEST(ConfigBrowserKey, SplitsAtTheFirstSlash) {
    struct Case {
        std::string value;
        int result;
        std::string name;
        std::string version;
    };
    const Case cases[] = {
        {"safari/6.0.5/x", 0, "safari", "6.0.5/x"},
        {"/", 0, "", ""},
        {"chrome", -1, "", ""},  // refused: the previous (empty) values stay
    };
    for (const Case& c : cases) {
        ManagerHarness fresh;
        EXPECT_EQ(fresh.manager->SetConfigure("browser", c.value), c.result) << c.value;
        EXPECT_EQ(Access::browserName(*fresh.manager), c.name) << c.value;
        EXPECT_EQ(Access::browserVersion(*fresh.manager), c.version) << c.value;
    }
}

TEST_F(ConfigTest, RefusedBrowserKeepsThePreviousBrowser) {
    ASSERT_EQ(m().SetConfigure("browser", "firefox/3.6"), 0);
    EXPECT_EQ(m().SetConfigure("browser", "no slash"), -1);
    EXPECT_EQ(Access::browserName(m()), "firefox");
    EXPECT_EQ(Access::browserVersion(m()), "3.6");
}

TEST_F(ConfigTest, ForceInstallIsTrimmedAndSkipsEmptyNames) {
    ASSERT_EQ(m().SetConfigure("forceinstall", ", a,,b"), 0);
    EXPECT_EQ(Access::forceInstall(m()), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(m().SetConfigure("forceinstall", " , c "), 0);
    EXPECT_EQ(Access::forceInstall(m()), (std::vector<std::string>{"c"}));
}

TEST_F(ConfigTest, UnknownAndDifferentlyCasedKeysAreIgnored) {
    EXPECT_EQ(m().SetConfigure("AxInfo", "garbage"), 0);
    EXPECT_EQ(m().SetConfigure("Browser", "x/1"), 0);
    EXPECT_EQ(m().SetConfigure("nonsense", ""), 0);
    EXPECT_EQ(Access::browserName(m()), "");
    EXPECT_EQ(m().GetUninstalledCnt(-1), -1);
}

// The page names addresses the browser will be asked for. A log server may be any address
// the browser resolves against the page; the page's own address must be one a browser would
// connect to (or a bare host). Another scheme is refused for both (a file:// address would
// have the browser read local files for the page, a javascript: one run script), and a refused
// value leaves the previous one. One fake browser at a time: each case has a harness of its
// own.
TEST(ConfigAddressKeys, TakeWhatABrowserWouldLoad) {
    struct Case {
        std::string value;
        bool logServer, domain;  // accepted as a log-server address, as the page's address
    };
    const Case cases[] = {
        {"http://log.test/i?a=b", true, true},
        {"HTTPS://log.test/i", true, true},
        {"", true, true},                // the unset value
        {"/relative/log", true, false},  // the page's site; but no host to be the page
        {"?report=1", true, false},
        {"//log.test/i", true, false},  // scheme-relative
        {"log/install", true, true},    // relative to the page's folder; as a page, a host
        {"https://dev_server.example.com/page", true, true},
        {"http://\xED\x95\x9C\xEA\xB5\xAD.example/", true, true},  // a raw UTF-8 host
        {"example.com:8080", false, true},  // a scheme to a browser; a host and port as a page
        {"file:///etc/passwd", false, false},
        {"FILE://localhost/etc/passwd", false, false},
        {"ftp://log.test/i", false, false},
        {"javascript:alert(1)", false, false},
        {" java\tscript:alert(1)", false, false},  // as a browser reads it
        {"data:text/plain,result=true", false, false},
        {"mailto:a@log.test", false, false},
        {"http://ev il.example.com/", true, false},  // the browser's business; no page
    };
    for (const Case& c : cases) {
        ManagerHarness fresh;
        QuillmarObject& manager = *fresh.manager;
        const std::string previous = "http://previous.test/";
        ASSERT_EQ(manager.SetConfigure("installlogsendurl", previous), 0);
        ASSERT_EQ(manager.SetConfigure("clientinfosendurl", previous), 0);
        ASSERT_EQ(manager.SetConfigure("domain", previous), 0);
        EXPECT_EQ(manager.SetConfigure("installlogsendurl", c.value), c.logServer ? 0 : -1)
            << c.value;
        EXPECT_EQ(manager.SetConfigure("clientinfosendurl", c.value), c.logServer ? 0 : -1)
            << c.value;
        EXPECT_EQ(manager.SetConfigure("domain", c.value), c.domain ? 0 : -1) << c.value;
        EXPECT_EQ(Access::installLogSendUrl(manager), c.logServer ? c.value : previous);
        EXPECT_EQ(Access::clientInfoSendUrl(manager), c.logServer ? c.value : previous);
        EXPECT_EQ(Access::domain(manager), c.domain ? c.value : previous);
    }
}

TEST_F(ConfigTest, AxinfoBeforeBrowserIsRefused) {
    EXPECT_EQ(m().SetConfigure("axinfo", "anything"), -1);
}

TEST_F(ConfigTest, DefaultDomainFromThePageAddress) {
    h.load({{"A", "application/x-a"}});
    struct Case {
        std::string page;
        std::string expected;
    };
    const Case cases[] = {
        {"https://example.com:8443/path/page.html", "https://example.com:8443"},
        {"http://example.com:80/index.html", "http://example.com"},
        {"example.com", "http://example.com"},
        {"http://www.example.com/", "http://www.example.com"},  // loose suffix matching
        {"https://evil.test/x", "https://127.0.0.1"},           // not allowed: the first entry
        // The host is what a browser connects to, not text that ends in an allowed name.
        {"http://evil.test#.example.com/index.html", "http://127.0.0.1"},
        {"http://evil.test\\.example.com/", "http://127.0.0.1"},
        {"http://example.com:x@evil.test:81/", "http://127.0.0.1"},
        {"http://evil.test@example.com:81/", "http://example.com:81"},
    };
    for (const Case& c : cases) {
        m().SetDefaultDomain(c.page);
        EXPECT_EQ(Access::defaultDomain(m()), c.expected) << c.page;
    }
}

// A "domain" whose host no browser would connect to is refused and the previous one kept, so
// relative addresses never go to whatever another parser would make of it.
TEST_F(ConfigTest, DomainThatDoesNotParseIsRefused) {
    ASSERT_EQ(m().SetConfigure("domain", "http://example.com:8080/page"), 0);
    for (const char* domain :
         {"http://ev il.example.com/", "http://a|b.example.com/", "http://ex%61mple.com/",
          "http://example.com:80x/", "http://example.com:65536/", "http:///index.html"}) {
        EXPECT_EQ(m().SetConfigure("domain", domain), -1) << domain;
    }
    CatalogueEntry a{"A", "application/x-a"};
    a.downloadUrl = "/files/a.pkg";
    h.load({a});
    EXPECT_NE(m().GetAxInfo().find("http://example.com:8080/files/a.pkg"), std::string::npos);
}

// Addresses that browsers load are the base of relative downloads as they are: an underscore
// in a host name, a raw UTF-8 host, and spaces or line breaks around the address, which a
// browser drops.
TEST(ConfigDomain, AddressesBrowsersLoadAreTheBase) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://dev_server.example.com/page", "https://dev_server.example.com"},
        {"http://\xED\x95\x9C.example.com/", "http://\xED\x95\x9C.example.com"},
        {" http://www.example.com/page\n", "http://www.example.com"},
    };
    for (const auto& [domain, base] : cases) {
        ManagerHarness fresh;
        EXPECT_EQ(fresh.manager->SetConfigure("domain", domain), 0) << domain;
        CatalogueEntry a{"A", "application/x-a"};
        a.downloadUrl = "/files/a.pkg";
        fresh.load({a});
        EXPECT_EQ(Access::defaultDomain(*fresh.manager), base) << domain;
        EXPECT_NE(fresh.manager->GetAxInfo().find("/files/a.pkg"), std::string::npos);
    }
}

TEST_F(ConfigTest, NoAllowedDomainsGivesNoDefaultDomain) {
    m().SetConfigure("browser", "safari/6.0");
    h.processXml(catalogueXml({{"A", "application/x-a"}}, ""));
    m().SetDefaultDomain("http://example.com/");
    EXPECT_EQ(Access::defaultDomain(m()), "");
}

TEST_F(ConfigTest, RelativeDownloadUrlsGetTheDefaultDomain) {
    m().SetConfigure("domain", "http://example.com:8080/page");
    CatalogueEntry a{"A", "application/x-a"};
    a.downloadUrl = "/files/a.pkg";
    a.backupUrl = "http://mirror.test/a.pkg";
    h.load({a});
    const std::string info = m().GetAxInfo();
    EXPECT_NE(info.find("\"downloadurl\" : \"http://example.com:8080/files/a.pkg\""),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("\"backupurl\" : \"http://mirror.test/a.pkg\""), std::string::npos);
}

TEST_F(ConfigTest, OldOperaIsAtMostVersion12_16) {
    struct Case {
        const char* agent;
        bool old;
    };
    const Case cases[] = {
        {"Opera/9.80 (Macintosh; Intel Mac OS X 10.8.5) Presto/2.12.388 Version/12.16", true},
        {"Opera/9.80 (Macintosh; Intel Mac OS X 10.8.5) Presto/2.12.388 Version/12.17", false},
        {"Opera/9.80 (Macintosh) Presto/2.12.388", true},  // no version: counts as 0
        {"Mozilla/5.0 (Macintosh) Gecko/20100101 Firefox/3.6", false},
        {"OPERA version/11.5", true},
    };
    for (const Case& c : cases) {
        h.userAgent = c.agent;
        EXPECT_EQ(m().isOldOpera(), c.old) << c.agent;
    }
}

TEST_F(ConfigTest, OsCodeAndMinorComeFromTheSystemVersion) {
    // The build's system root says 10.9.5.
    EXPECT_EQ(m().getOsCode(), 1010);
    EXPECT_FLOAT_EQ(m().getPlatformMinor(), 9.0f);
}

TEST_F(ConfigTest, PluginStateWords) {
    const char* words[] = {"success", "download", "download_fail", "ready", "working", "fail"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(m().getPluginStateMessage(static_cast<QuillmarObject::PluginStatus>(i)),
                     words[i]);
    }
    EXPECT_STREQ(m().getPluginStateMessage(static_cast<QuillmarObject::PluginStatus>(6)), "");
    EXPECT_STREQ(m().getPluginStateMessage(static_cast<QuillmarObject::PluginStatus>(-1)), "");
}

TEST_F(ConfigTest, CompletionInIdleStateIsRefused) {
    EXPECT_EQ(Access::status(m()), QuillmarObject::STATUS_IDLE);
    m().DownloadComplete("http://x/", true, "/nonexistent");
    EXPECT_EQ(h.requests(), std::vector<std::string>{});
    EXPECT_EQ(Access::status(m()), QuillmarObject::STATUS_IDLE);
}

}  // namespace
