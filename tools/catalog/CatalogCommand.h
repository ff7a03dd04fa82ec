#pragma once
// The subcommands of quillmar-catalog. Each lives in a source file of its own; main.cpp reads
// the command line into its arguments and runs it. A subcommand writes to the streams it is
// given, so tests can run it in-process.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::catalog {

// Exit statuses shared by every subcommand (2, a bad command line, is the command line's own).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the input could not be read as asked

struct XmlArguments {
    std::string file;
    bool json = false;
};

// "xml FILE [--json]": the tree the XML reader builds from FILE and its results record.
int runXmlCommand(const XmlArguments& arguments, std::ostream& out, std::ostream& err);

struct ShowArguments {
    std::string file;
    bool json = false;
    std::string root;  // the root to check a signed catalogue against ("": the compiled-in one)
    // NAME/VERSION of the browser to judge for; without it the records are only shown.
    std::optional<std::string> browser;
    // The system judged for; this computer's where a value is not given.
    std::optional<std::string> osName, osVersion, systemType;
    std::optional<std::string> plugins;  // the browser's plug-in list (JSON), for install states
};

// "show FILE [options]": the header, every record and, for a given system and browser, the
// judge's verdicts; plain or signed catalogues.
int runShowCommand(const ShowArguments& arguments, std::ostream& out, std::ostream& err);

struct DigestArguments {
    std::vector<std::string> files;
};

// "digest FILE...": each package's name, SHA-1 and SHA-256 digests and length, from one read.
int runDigestCommand(const DigestArguments& arguments, std::ostream& out, std::ostream& err);

struct MakeArguments {
    std::string folder;
    std::string baseUrl;                      // where the packages are downloaded from
    std::optional<std::string> backupUrl;     // the second source, tried when the first fails
    std::optional<std::string> allowDomains;  // default: the host of baseUrl
    std::optional<std::string> createDate;    // default: today (UTC)
    std::optional<std::string> settings;      // default: FOLDER/modules.json when there is one
    std::optional<std::string> previous;      // the catalogue made last time
};

// "make FOLDER --base-url URL [options]": the catalogue of the folder's packages, on `out`.
int runMakeCommand(const MakeArguments& arguments, std::ostream& out, std::ostream& err);

}  // namespace quillmar::catalog
