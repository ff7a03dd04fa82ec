// quillmar-host with the real plug-in from the build's system root: a page embeds it, asks it
// for the system description and prints the answer.
#include <gtest/gtest.h>

#include "tests/support/HostRun.h"

namespace {

TEST(HostWithQuillmar, PagePrintsTheAnswerOfGetOSInfo) {
    quillmar::testing::HostRun run;
    run.page = R"(
for (var i = 0; i < navigator.plugins.length; i++) console.log('plugin:', navigator.plugins[i].name);
var quillmar = document.embed('application/x-quillmar20-plugin');
console.log('answer:', typeof quillmar.GetOSInfo());
console.log('os:', quillmar.GetOSInfo());
)";
    const auto result = quillmar::testing::runHost(run);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Other end-to-end runs may have installed further plug-ins into the same folder.
    EXPECT_NE(result.out.find("plugin: NORVEXA Quillmar20\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("answer: string\n"), std::string::npos) << result.out;
    const auto os = quillmar::testing::linesStartingWith(result.out, "os: ");
    ASSERT_EQ(os.size(), 1u) << result.out;
    EXPECT_GT(os[0].size(), 4u);
    EXPECT_EQ(result.err.find("still referenced"), std::string::npos) << result.err;
}

}  // namespace
