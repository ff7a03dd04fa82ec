#pragma once
// The subcommands of quillmar-catalog. Each lives in a source file of its own and is listed
// once in main.cpp's table; it gets the arguments after its name and writes to the streams
// it is given, so tests can run it in-process.
#include <iosfwd>
#include <string>
#include <vector>

namespace quillmar::catalog {

// Exit statuses shared by every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the input could not be read as asked
constexpr int kExitUsage = 2;

using CommandFunction = int (*)(const std::vector<std::string>& arguments, std::ostream& out,
                                std::ostream& err);

struct CatalogCommand {
    const char* name;
    const char* usage;  // the arguments, as in "xml FILE [--json]"
    const char* summary;
    CommandFunction run;
};

// "xml FILE [--json]": the tree the XML reader builds from FILE and its results record.
int runXmlCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// "show FILE [options]": the header, every record and, for a given system and browser, the
// judge's verdicts; plain or signed catalogues.
int runShowCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// "digest FILE": the package's SHA-1 and SHA-256 digests and its length, from one read.
int runDigestCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);

}  // namespace quillmar::catalog
