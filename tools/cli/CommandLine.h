#pragma once
// The command-line conventions every Quillmar tool follows, so that a person meets the same
// answers whichever tool they try:
//   --help (or -h) prints the usage on standard output and exits 0;
//   --version prints "TOOL VERSION", the version the plug-in bundle's Info.plist carries, and
//   exits 0;
//   a bad command line gives one line on standard error, what was wrong and where to see the
//   usage, and exit status 2;
//   an option given twice takes its last value.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace quillmar::cli {

constexpr int kExitUsage = 2;

// "quillmar-host 1.1.0.2"
std::string versionText(const std::string& tool);

// A command line for `tool` with the shared help and version flags and usage layout. Options
// and subcommands are added with CLI11's own calls.
std::unique_ptr<CLI::App> makeCommandLine(const std::string& tool, const std::string& description);

// Parses argv (argv[0] is the program). Nothing when the tool should go on; otherwise the exit
// status, after the help or version text went to `out` or the one-line complaint to `err`.
std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace quillmar::cli
