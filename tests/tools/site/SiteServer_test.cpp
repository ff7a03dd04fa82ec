// quillmar-site: files, the two log paths, and every fault a test can ask for, over real HTTP.
#include <gtest/gtest.h>

#include <httplib.h>
#include <json/json.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "testbed/site/SiteServer.h"

using quillmar::site::Fault;
using quillmar::site::SiteOptions;
using quillmar::site::SiteServer;
using quillmar::testing::TempDir;

namespace {

// Parses one report line with jsoncpp. A parse failure is recorded as a test failure and a null
// value is returned, so the field checks that follow fail instead of crashing.
Json::Value parseLine(const std::string& line) {
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(line.data(), line.data() + line.size(), &value, &errors)) << line;
    return value;
}

class SiteServerTest : public ::testing::Test {
protected:
    // The site root is the "site" subfolder, and secret.txt sits beside it, outside the served
    // folder, as bait for path traversal.
    void SetUp() override {
        m_dir.write("site/pkg/module.pkg", std::string(1000, 'm'));
        m_dir.write("site/index.html", "<p>home</p>");
        m_dir.write("secret.txt", "not for the web");
        SiteOptions options;
        options.root = m_dir.file("site");
        options.reportsFile = m_dir.file("reports.jsonl");
        m_server = std::make_unique<SiteServer>(options);
        // start() returns the bound port, so a value above 0 means the server is listening before
        // the client is made.
        ASSERT_GT(m_server->start(), 0);
        m_client = std::make_unique<httplib::Client>(m_server->baseUrl());
        // Queries go out exactly as the tests write them.
        m_client->set_url_encode(false);
    }

    TempDir m_dir;
    std::unique_ptr<SiteServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
};

TEST_F(SiteServerTest, ServesTheFolderAndNothingOutsideIt) {
    auto file = m_client->Get("/pkg/module.pkg");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, std::string(1000, 'm'));
    EXPECT_EQ(file->get_header_value("Content-Length"), "1000");

    auto index = m_client->Get("/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->body, "<p>home</p>");

    // An unknown file and two encoded ".." escapes, one in upper case mixed with a literal "../".
    // Each must give 404 and must not leak the outside file's text.
    for (const char* path : {"/missing.pkg", "/%2e%2e/secret.txt", "/pkg/%2E%2E/../secret.txt"}) {
        auto outside = m_client->Get(path);
        ASSERT_TRUE(outside) << path;
        EXPECT_EQ(outside->status, 404) << path;
        EXPECT_EQ(outside->body.find("not for the web"), std::string::npos) << path;
    }
    // Hits are counted per path. Only the single successful request above counts under
    // "/pkg/module.pkg"; the traversal attempt that starts with "/pkg/" does not.
    EXPECT_EQ(m_server->hits("/pkg/module.pkg"), 1u);
}

TEST_F(SiteServerTest, ClientInfoAnswersARisingSequenceAndIsRecorded) {
    // The client sends clientSeq=0 every time, yet the answers run 1, 2, 3, so the server assigns
    // its own rising number.
    for (int expected = 1; expected <= 3; ++expected) {
        auto reply = m_client->Get("/clientinfo?browserInfo=16.1&browserName=Safari&clientSeq=0");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, "result=true&clientSeq=" + std::to_string(expected));
    }
    // reports() returns one JSON line per logged request, in order; the third is checked to record
    // both the assigned number and the raw query.
    const auto reports = m_server->reports();
    ASSERT_EQ(reports.size(), 3u);
    const Json::Value last = parseLine(reports.back());
    EXPECT_EQ(last["report"].asString(), "clientinfo");
    EXPECT_EQ(last["assignedClientSeq"].asString(), "3");
    EXPECT_EQ(last["fields"]["browserName"].asString(), "Safari");
    EXPECT_EQ(last["query"].asString(), "browserInfo=16.1&browserName=Safari&clientSeq=0");
}

TEST_F(SiteServerTest, InstallReportsAreAppendedWithTheMessageDecoded) {
    struct Case {
        const char* resultMessage;  // as it stands in the query
        Json::Value message;        // as recorded
    };
    // "다운로드 요청" in base64 is "64uk7Jq066Gc65OcIOyalOyyrQ==".
    const Case cases[] = {
        {"64uk7Jq066Gc65OcIOyalOyyrQ%3D%3D", "다운로드 요청"},
        // "=" left unencoded, and a line break of the 64-column base64 text, encoded.
        {"64uk7Jq066Gc65OcIOyalOyyrQ==", "다운로드 요청"},
        {"YWJj%0AZGVm", "abcdef"},
        // A "+" sent raw arrives as a space and still decodes ("YWJ+" is "ab~"); "+/8=" is the
        // bytes fb ff, which are not UTF-8, so the message is null.
        {"YWJ+", "ab~"},
        {"%2B%2F8%3D", Json::Value()},
        {"not*base64", Json::Value()},
        {"", ""},
    };
    // Every case reads reports().back() right after its request, which relies on each install log
    // request appending exactly one line.
    for (const auto& c : cases) {
        const std::string query = std::string("clientSeq=7&objectCLSID=%7BA%7D&objectName=mod") +
                                  "&resultCode=2&resultMessage=" + c.resultMessage +
                                  "&messageEncoding=UTF-8";
        auto reply = m_client->Get("/installlog?" + query);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        const Json::Value report = parseLine(m_server->reports().back());
        EXPECT_EQ(report["report"].asString(), "installlog");
        EXPECT_EQ(report["query"].asString(), query);
        EXPECT_EQ(report["fields"]["objectCLSID"].asString(), "{A}");
        EXPECT_EQ(report["fields"]["resultCode"].asString(), "2");
        // message holds the UTF-8 text decoded from base64, or null when the value is not base64
        // or the decoded bytes are not UTF-8.
        EXPECT_EQ(report["message"], c.message) << c.resultMessage;
        EXPECT_FALSE(report["time"].asString().empty());
    }
    // The file holds the same lines, one per report.
    std::string expected;
    // Building the expected file from reports() shows that the file and the in-memory record hold
    // the same lines, each ended by '\n'.
    for (const auto& line : m_server->reports()) expected += line + "\n";
    EXPECT_EQ(quillmar::testing::readFile(m_dir.file("reports.jsonl")), expected);
}

TEST_F(SiteServerTest, FaultsChangeTheAnswerOfTheirPathOnly) {
    Fault notFound;
    notFound.status = 404;
    // A fault is keyed by its exact path; the request to "/" right after it is still answered
    // normally.
    m_server->setFault("/pkg/module.pkg", notFound);
    auto reply = m_client->Get("/pkg/module.pkg");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(m_client->Get("/")->status, 200);

    Fault badReply;
    // A body fault replaces the generated answer of /clientinfo.
    badReply.body = "result=false";
    m_server->setFault("/clientinfo", badReply);
    EXPECT_EQ(m_client->Get("/clientinfo?x=1")->body, "result=false");

    Fault moved;
    // A redirect fault answers 302 with the given Location; the 302 is checked because the client
    // here does not follow redirects.
    moved.redirectTo = "/index.html";
    m_server->setFault("/old", moved);
    auto redirect = m_client->Get("/old");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), "/index.html");

    m_server->clearFaults();
    EXPECT_EQ(m_client->Get("/pkg/module.pkg")->status, 200);
    // The faulted /clientinfo request still used sequence number 1, so the first request after
    // clearing gets 2.
    EXPECT_EQ(m_client->Get("/clientinfo")->body, "result=true&clientSeq=2");
}

TEST_F(SiteServerTest, DroppedTransfersEndEarlyAfterAnnouncingTheWholeLength) {
    // Both transfer forms, with dropAfter = 300 of the file's 1000 bytes.
    for (bool chunked : {false, true}) {
        Fault drop;
        drop.dropAfter = 300;
        drop.chunked = chunked;
        m_server->setFault("/pkg/module.pkg", drop);
        std::string received;
        std::string announced;
        auto reply = m_client->Get(
            "/pkg/module.pkg",
            [&](const httplib::Response& response) {
                announced = response.get_header_value("Content-Length");
                return true;
            },
            [&](const char* data, size_t length) {
                received.append(data, length);
                return true;
            });
        // The connection closes after at most 300 bytes, so the client reports failure. Without
        // chunking, the header still announced all 1000 bytes; chunked answers carry no
        // Content-Length.
        EXPECT_FALSE(reply) << "chunked=" << chunked;
        EXPECT_LE(received.size(), 300u);
        EXPECT_EQ(announced, chunked ? "" : "1000");
    }
}

// A server that sends more than it announced: the whole body goes out under a smaller
// Content-Length, and a client that trusts the header reads only what was announced.
TEST_F(SiteServerTest, AnnounceSendsTheWholeBodyUnderASmallerLength) {
    Fault overrun;
    // The header says 10 while all 1000 bytes go out, and the client keeps only the first 10.
    overrun.announce = 10;
    m_server->setFault("/pkg/module.pkg", overrun);
    auto reply = m_client->Get("/pkg/module.pkg");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->get_header_value("Content-Length"), "10");
    EXPECT_EQ(reply->body, std::string(10, 'm'));
}

TEST_F(SiteServerTest, TrickleAndChunkedDeliverTheWholeBodyInPieces) {
    Fault slow;
    // 250-byte pieces with 40 ms between them, chunked. 1000 / 250 gives the 4 pieces counted
    // below, each reaching the receiver as one call.
    slow.trickleBytes = 250;
    slow.trickleDelay = std::chrono::milliseconds(40);
    slow.chunked = true;
    m_server->setFault("/pkg/module.pkg", slow);
    std::string received;
    int pieces = 0;
    std::string announced = "unset";
    auto reply = m_client->Get(
        "/pkg/module.pkg",
        [&](const httplib::Response& response) {
            announced = response.get_header_value("Content-Length");
            return true;
        },
        [&](const char* data, size_t length) {
            received.append(data, length);
            ++pieces;
            return true;
        });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(received, std::string(1000, 'm'));
    EXPECT_EQ(announced, "");
    EXPECT_EQ(pieces, 4);
}

TEST(SiteFaultSettings, ReadOrRefuseEachKind) {
    struct Case {
        const char* kind;
        const char* value;
        bool accepted;
    };
    // Each setting kind with a valid and an invalid value. A status below 100 or with non-digits
    // is refused, drop takes 0 but not a negative, and trickle needs "bytes/ms" with bytes above
    // 0. body and chunked take an empty value; redirect does not, and an unknown kind is refused.
    const Case cases[] = {
        {"status", "503", true},  {"status", "99", false},    {"status", "5x", false},
        {"drop", "0", true},      {"drop", "-1", false},      {"announce", "10", true},
        {"announce", "x", false}, {"trickle", "16/50", true}, {"trickle", "0/50", false},
        {"trickle", "16", false}, {"body", "", true},         {"redirect", "", false},
        {"chunked", "", true},    {"teapot", "1", false},
    };
    for (const auto& c : cases) {
        Fault fault;
        EXPECT_EQ(quillmar::site::applyFaultSetting(fault, c.kind, c.value), c.accepted)
            << c.kind << "=" << c.value;
    }
    Fault fault;
    // "16/50" splits into 16 bytes per piece and a 50 ms delay.
    ASSERT_TRUE(quillmar::site::applyFaultSetting(fault, "trickle", "16/50"));
    EXPECT_EQ(fault.trickleBytes, 16u);
    EXPECT_EQ(fault.trickleDelay, std::chrono::milliseconds(50));
}

// The program: prints its URL, applies command-line faults, stops cleanly on SIGTERM.
TEST(SiteProgram, ServesUntilTerminated) {
    TempDir dir;
    dir.write("root/a.txt", "abc");
    quillmar::testing::ChildProcess site;
    // "--status /gone=410" is the command-line form of a status fault, path=value.
    ASSERT_TRUE(site.start({QUILLMAR_SITE_PROGRAM, "--root", dir.file("root"), "--reports",
                            dir.file("reports.jsonl"), "--status", "/gone=410"}));
    std::string url;
    // The program's first line of output is its URL, and the test waits up to 30 s for it.
    ASSERT_TRUE(site.readLine(url, std::chrono::seconds(30)));
    // rfind(prefix, 0) == 0 is a starts-with test: the server must listen on the loopback address.
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    httplib::Client client(url.substr(0, url.size() - 1));
    EXPECT_EQ(client.Get("/a.txt")->body, "abc");
    EXPECT_EQ(client.Get("/gone")->status, 410);
    EXPECT_EQ(client.Get("/installlog?resultMessage=YQ%3D%3D")->status, 200);
    // SIGTERM must end the program with exit code 0, and the reports file must hold the install
    // log entry written before the signal.
    site.signal(SIGTERM);
    const auto result = site.wait(std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(quillmar::testing::readFile(dir.file("reports.jsonl")).find("\"message\":\"a\""),
              std::string::npos);

    // "y" is not a byte count for --drop, so the command line is refused with exit code 2.
    const auto refused = quillmar::testing::runProcess({QUILLMAR_SITE_PROGRAM, "--drop", "/x=y"});
    EXPECT_EQ(refused.exitCode, 2);
}

}  // namespace
