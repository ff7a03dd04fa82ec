#pragma once
// Running quillmar-host from a test: a page script (as text) against a plug-in folder, with
// the host's standard output (plug-in trace lines, console.log), standard error (stage,
// progress, messages, host notes) and exit status read back. Pair it with an in-process
// quillmar::site::SiteServer for the web site side:
//
//   quillmar::site::SiteOptions options;
//   options.root = dir.path();
//   quillmar::site::SiteServer site(options);
//   ASSERT_GT(site.start(), 0);
//   quillmar::testing::HostRun run;
//   run.page = "var p = document.embed('application/x-quillmar20-plugin');\n"
//              "console.log(p.GetOSInfo());";
//   const auto result = quillmar::testing::runHost(run);
//   EXPECT_EQ(result.exitCode, 0) << result.err;
#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TextLines.h"

namespace quillmar::testing {

struct HostRun {
    std::string page;  // the page script itself
    // The plug-in folder; empty: the build's system root ("/Library/Internet Plug-Ins"), where
    // the build installs Quillmar.plugin.
    std::string pluginsDir;
    // Further options: "--confirm", "yes", "--no-cocoa", "--user-agent", "UA", ...
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    double timeoutSeconds = 60;
    // The page's address ("--page-url"); "": the host's default, the page file's own.
    std::string pageUrl;
};

// The command line runHost uses (the page file already written).
std::vector<std::string> hostCommand(const HostRun& run, const std::string& pageFile);
ProcessResult runHost(const HostRun& run);

std::string hostProgram();
std::string siteProgram();
std::string systemPluginsDir();

}  // namespace quillmar::testing
