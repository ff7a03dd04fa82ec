// quillmar-catalog xml: the tree and results record, as text and as JSON.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <sstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tools/catalog/CatalogCommand.h"

namespace {

using quillmar::catalog::runXmlCommand;

// Mixes an attribute without a value, an entity inside an attribute, loose text split by a
// comment, and a CDATA section, so one tree shows how each kind is reported.
const char kCatalogue[] =
    "<?xml version=\"1.0\"?>\n"
    "<AxInfo Version=\"2.2\" flag>\n"
    " <hash file=\"a&amp;b\">0A</hash>\n"
    " one <!-- c --> two <![CDATA[ raw\n ]]>\n"
    "</AxInfo>\n";

// Holds the exit status and both streams, so the in-process command can be checked the same way as
// the child-process tests.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the xml subcommand inside the test process, collecting standard output and standard error
// in string streams.
CommandRun runXml(const std::string& file, bool json = false) {
    std::ostringstream out, err;
    int status = runXmlCommand({file, json}, out, err);
    return {status, out.str(), err.str()};
}

TEST(CatalogXml, TextShowsEveryNodeInDocumentOrder) {
    quillmar::testing::TempDir dir;
    CommandRun run = runXml(dir.write("c.xml", kCatalogue));
    EXPECT_EQ(0, run.status);
    // The comment is dropped and the text around it is joined as onetwo. flag is shown as null,
    // &amp; becomes &, and the CDATA section is shown as a clear node with its newline escaped.
    EXPECT_EQ(
        "result: 0 No error\n"
        "declaration \"xml\"\n"
        "  attribute \"version\" = \"1.0\"\n"
        "  element \"AxInfo\"\n"
        "    attribute \"Version\" = \"2.2\"\n"
        "    attribute \"flag\" = null\n"
        "    element \"hash\"\n"
        "      attribute \"file\" = \"a&b\"\n"
        "      text \"0A\"\n"
        "    text \"onetwo\"\n"
        "    clear <![CDATA[ \" raw\\n \" ]]>\n",
        run.out);
}

TEST(CatalogXml, JsonCarriesTheSameTreeAndTheResults) {
    quillmar::testing::TempDir dir;
    CommandRun run = runXml(dir.write("c.xml", "<a x>t</b>"), true);
    EXPECT_EQ(1, run.status);  // error 6: the reader gives the empty node
    Json::Value json;
    std::istringstream in(run.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &json, nullptr));
    EXPECT_EQ(6, json["results"]["code"].asInt());
    EXPECT_EQ("Error: Unmatched end tag", json["results"]["text"].asString());
    EXPECT_EQ(1, json["results"]["line"].asInt());
    EXPECT_EQ(7, json["results"]["column"].asInt());
    EXPECT_TRUE(json["tree"].isNull());

    run = runXml(dir.write("d.xml", kCatalogue), true);
    EXPECT_EQ(0, run.status);
    std::istringstream in2(run.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in2, &json, nullptr));
    const Json::Value& tree = json["tree"];
    EXPECT_EQ("xml", tree["name"].asString());
    EXPECT_TRUE(tree["declaration"].asBool());
    // The declaration is the tree's top node, so the AxInfo element is its first content.
    // Attribute index 1 is the valueless flag.
    const Json::Value& root = tree["contents"][0]["element"];
    EXPECT_EQ("AxInfo", root["name"].asString());
    EXPECT_TRUE(root["attributes"][1]["value"].isNull());
    EXPECT_EQ("hash", root["contents"][0]["element"]["name"].asString());
    EXPECT_EQ("onetwo", root["contents"][1]["text"].asString());
    EXPECT_EQ("<![CDATA[", root["contents"][2]["clear"]["open"].asString());
    EXPECT_EQ(" raw\n ", root["contents"][2]["clear"]["value"].asString());
}

TEST(CatalogXml, WarningsKeepTheTreeAndShowTheirPlace) {
    quillmar::testing::TempDir dir;
    CommandRun run = runXml(dir.write("w.xml", "<a>\n<b>\n</a>"));
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(
        "result: 1 Warning: Unmatched end tag (line 3, column 1)\n"
        "element \"a\"\n"
        "  element \"b\"\n",
        run.out);
    // A file that cannot be read is a refusal on standard error, not a tree: a folder is not
    // "File not found".
    for (const std::string& unreadable : {dir.file("missing.xml"), dir.path()}) {
        run = runXml(unreadable);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(
            "quillmar-catalog: " + unreadable +
                (unreadable == dir.path() ? ": is a folder, not a file\n" : ": no such file\n"),
            run.err);
    }
    // An empty file, unlike a missing one, is read and parsed. Result 3 and the empty tree go to
    // standard output with status 1.
    run = runXml(dir.write("empty.xml", ""));
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("result: 3 Error: No XML data\ntree: empty node\n", run.out);
}

// The program reads the command line and runs the chosen subcommand; anything else is one line
// pointing at the usage of the command being read.
TEST(CatalogProgram, DispatchesSubcommandsAndRefusesOtherArguments) {
    quillmar::testing::TempDir dir;
    const std::string file = dir.write("c.xml", "<a/>");
    // Runs the built program as a child process. The xml --json output must begin with the JSON
    // object's opening brace.
    auto run = quillmar::testing::runProcess({QUILLMAR_CATALOG_PROGRAM, "xml", file});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("result: 0 No error\nelement \"a\"\n", run.out);
    run = quillmar::testing::runProcess({QUILLMAR_CATALOG_PROGRAM, "xml", "--json", file});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(0u, run.out.find("{")) << run.out;

    const struct {
        std::vector<std::string> args;
        const char* complaint;
    } refused[] = {
        {{}, "no command given (one of: xml, show, digest, make); run 'quillmar-catalog --help'"},
        {{"frobnicate"}, "unknown command \"frobnicate\" (one of: xml, show, digest, make)"},
        {{"xml"}, "FILE is required; run 'quillmar-catalog xml --help'"},
        {{"xml", "--json"}, "FILE is required"},
        {{"xml", "a", "b"}, "unexpected argument: b; run 'quillmar-catalog xml --help'"},
        {{"xml", "a", "--xml"}, "unexpected argument: --xml"},
    };
    // Every refusal must give status 2 and empty standard output. Standard error must begin with
    // the program name and the complaint, whose usage hint names the subcommand being read.
    for (const auto& c : refused) {
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), QUILLMAR_CATALOG_PROGRAM);
        run = quillmar::testing::runProcess(argv);
        EXPECT_EQ(2, run.exitCode) << c.complaint;
        EXPECT_EQ(0u, run.err.find(std::string("quillmar-catalog: ") + c.complaint)) << run.err;
        EXPECT_EQ("", run.out);
    }
}

}  // namespace
