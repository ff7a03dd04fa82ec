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

const char kCatalogue[] =
    "<?xml version=\"1.0\"?>\n"
    "<AxInfo Version=\"2.2\" flag>\n"
    " <hash file=\"a&amp;b\">0A</hash>\n"
    " one <!-- c --> two <![CDATA[ raw\n ]]>\n"
    "</AxInfo>\n";

// The outcome of one in-process run: the command's return status and everything it wrote to each
// stream.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Calls runXmlCommand directly with string streams, so the command is checked without starting a
// process; only the last test goes through the built program.
CommandRun runXml(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    int status = runXmlCommand(arguments, out, err);
    return {status, out.str(), err.str()};
}

// The text form starts with a "result:" line of code and message, then gives one line per node,
// indented two spaces per level, with attributes listed before the children.
TEST(CatalogXml, TextShowsEveryNodeInDocumentOrder) {
    quillmar::testing::TempDir dir;
    CommandRun run = runXml({dir.write("c.xml", kCatalogue)});
    EXPECT_EQ(0, run.status);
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
    CommandRun run = runXml({"--json", dir.write("c.xml", "<a x>t</b>")});
    EXPECT_EQ(1, run.status);  // error 6: the reader gives the empty node
    Json::Value json;
    std::istringstream in(run.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &json, nullptr));
    EXPECT_EQ(6, json["results"]["code"].asInt());
    EXPECT_EQ("Error: Unmatched end tag", json["results"]["text"].asString());
    EXPECT_EQ(1, json["results"]["line"].asInt());
    EXPECT_EQ(7, json["results"]["column"].asInt());
    // A failed read yields the empty node, which the JSON gives as a null tree.
    EXPECT_TRUE(json["tree"].isNull());

    // The file may come before or after --json.
    run = runXml({dir.write("d.xml", kCatalogue), "--json"});
    EXPECT_EQ(0, run.status);
    std::istringstream in2(run.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in2, &json, nullptr));
    const Json::Value& tree = json["tree"];
    // The declaration is the tree's own node, flagged by "declaration", and the root element is
    // its first content.
    EXPECT_EQ("xml", tree["name"].asString());
    EXPECT_TRUE(tree["declaration"].asBool());
    const Json::Value& root = tree["contents"][0]["element"];
    EXPECT_EQ("AxInfo", root["name"].asString());
    // Attribute 1 is the bare `flag`, whose value is JSON null rather than an empty string.
    EXPECT_TRUE(root["attributes"][1]["value"].isNull());
    EXPECT_EQ("hash", root["contents"][0]["element"]["name"].asString());
    EXPECT_EQ("onetwo", root["contents"][1]["text"].asString());
    // A clear node keeps its opening marker apart from its value.
    EXPECT_EQ("<![CDATA[", root["contents"][2]["clear"]["open"].asString());
    EXPECT_EQ(" raw\n ", root["contents"][2]["clear"]["value"].asString());
}

TEST(CatalogXml, WarningsKeepTheTreeAndShowTheirPlace) {
    quillmar::testing::TempDir dir;
    CommandRun run = runXml({dir.write("w.xml", "<a>\n<b>\n</a>")});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(
        "result: 1 Warning: Unmatched end tag (line 3, column 1)\n"
        "element \"a\"\n"
        "  element \"b\"\n",
        run.out);
    // A file that cannot be read is an error: code 10, status 1, and the text form names the empty
    // node instead of a tree.
    run = runXml({dir.file("missing.xml")});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("result: 10 Error: File not found\ntree: empty node\n", run.out);
}

TEST(CatalogXml, BadArgumentsAreUsage) {
    // Each list is a bad call: no file, only the flag, two files, and an option other than --json;
    // every one gives status 2 and the usage on standard error.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"--json"}, {"a", "b"}, {"a", "--xml"}}) {
        CommandRun run = runXml(arguments);
        EXPECT_EQ(2, run.status);
        EXPECT_NE(std::string::npos, run.err.find("usage: quillmar-catalog xml FILE [--json]"));
    }
}

TEST(CatalogProgram, DispatchesSubcommands) {
    quillmar::testing::TempDir dir;
    // Running the built program checks that its main hands "xml" to the command; an unknown
    // subcommand or none at all must end with status 2.
    auto run = quillmar::testing::runProcess(
        {QUILLMAR_CATALOG_PROGRAM, "xml", dir.write("c.xml", "<a/>")});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("result: 0 No error\nelement \"a\"\n", run.out);
    run = quillmar::testing::runProcess({QUILLMAR_CATALOG_PROGRAM, "frobnicate"});
    EXPECT_EQ(2, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("quillmar-catalog xml FILE [--json]"));
    run = quillmar::testing::runProcess({QUILLMAR_CATALOG_PROGRAM});
    EXPECT_EQ(2, run.exitCode);
}

}  // namespace
