// The page's plug-in list: records in array order, entries without mimetypes left out, and
// malformed text reported as an error that carries the reason.
#include "npapi/PluginInfoJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(PluginInfoJson, ReadsEveryFieldInOrder) {
    // parsePluginInfoJson prints the record count to stdout, so the output is captured and
    // compared.
    testing::internal::CaptureStdout();
    const auto records = parsePluginInfoJson(R"([
        {"name": "Alpha", "filename": "alpha.plugin", "description": "first",
         "version": "1.0", "mimetypes": ["application/x-a", "application/x-b"]},
        {"name": "Beta", "filename": "beta.plugin", "description": "second",
         "version": null, "mimetypes": [], "extra": 5} /* comments are allowed */
    ])");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "browser's plugins count is 2\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Alpha");
    EXPECT_EQ(records[0].filename, "alpha.plugin");
    EXPECT_EQ(records[0].description, "first");
    EXPECT_EQ(records[0].version, "1.0");
    EXPECT_THAT(records[0].mimetypes, ElementsAre("application/x-a", "application/x-b"));
    EXPECT_EQ(records[1].name, "Beta");
    EXPECT_EQ(records[1].version, "");
    EXPECT_TRUE(records[1].mimetypes.empty());
}

TEST(PluginInfoJson, EmptyArrayGivesNoRecordsAndACountOfZero) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(parsePluginInfoJson("[]").empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "browser's plugins count is 0\n");
}

TEST(PluginInfoJson, EntriesWithoutMimetypesAreLeftOutAndMissingNamesAreEmpty) {
    testing::internal::CaptureStdout();
    // Only two of the five entries carry a mimetypes array: a missing or null mimetypes and a null
    // entry are skipped without error.
    const auto records = parsePluginInfoJson(R"([
        {"name": "NoTypes"}, {"name": "NullTypes", "mimetypes": null}, null,
        {"filename": "anon.plugin", "mimetypes": ["a/b"]},
        {"name": true, "mimetypes": [false, null]}
    ])");
    // Captured only to keep the count off the test log; its text is not checked here.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "");
    EXPECT_EQ(records[0].filename, "anon.plugin");
    // Booleans and null are turned into text: true gives "true", false gives "false" and null
    // gives empty, whereas numbers are refused, as the next test shows.
    EXPECT_EQ(records[1].name, "true");
    EXPECT_THAT(records[1].mimetypes, ElementsAre("false", ""));
}

TEST(PluginInfoJson, MalformedListsAreErrorsWithTheirReason) {
    const struct {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"([{"name": 5, "mimetypes": []}])", "Type is not convertible to string"},
        {R"([{"name": "x", "mimetypes": [1]}])", "Type is not convertible to string"},
        {R"([{"name": "x", "version": {"major": 1}, "mimetypes": []}])",
         "Type is not convertible to string"},
        {"this is not JSON", "Syntax error"},
        {"", "Syntax error"},
        {R"([{"name": "x")", "Line 1"},
        {R"({"name": "x", "mimetypes": []})", "not an array"},
        {R"([["x"]])", "not an object"},
        {R"([{"name": "x", "mimetypes": "a/b"}])", "not an array"},
    };
    // Each case must throw PluginInfoJsonError with its reason in the message; returning normally
    // is a failure. Wrong shapes name what was expected, and truncated text reports its line.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        try {
            parsePluginInfoJson(c.json);
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const PluginInfoJsonError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.json;
        }
        // Capture ends on both paths, so the next case can start its own.
        testing::internal::GetCapturedStdout();
    }
}

}  // namespace
