#pragma once
// Private temporary files and folders: the one place that decides where they go. They live in
// TMPDIR, or in the caller's fallback folder when TMPDIR is unset or empty (an empty TMPDIR
// would otherwise put them at the top of the file system). Names are made from the template
// "<folder>/<prefix>XXXXXX" in the 1024-byte buffer the product has always used; a folder too
// long for it is refused, never cut.
#include <string>

namespace privatetemp {

// The fallback folders the callers use when TMPDIR is unset or empty.
constexpr const char kVarTmp[] = "/var/tmp/";
constexpr const char kTmp[] = "/tmp";

// Why a file or folder could not be made.
enum class Failure {
    None,
    TooLong,  // the template would not fit the 1024-byte buffer
    NotMade,  // mkdtemp or mkstemp refused (missing or read-only folder, no space)
};

// TMPDIR, or `fallback` when TMPDIR is unset or empty.
std::string folder(const char* fallback);

// The template "<folder>/<prefix>XXXXXX"; "" when it does not fit the 1024-byte buffer.
std::string nameTemplate(const std::string& prefix, const char* fallback);

// A new folder of mode 0700 (mkdtemp). Its path, or "" with `failure` telling why.
std::string makeFolder(const std::string& prefix, const char* fallback, Failure* failure = nullptr);

// The same in `parent`, whatever TMPDIR says.
std::string makeFolderIn(const std::string& parent, const std::string& prefix,
                         Failure* failure = nullptr);

// A new file of mode 0600, made exclusively (mkstemp) and closed on exec. Its descriptor, which
// the caller owns, with the path in `path`; -1 with `failure` telling why (and `path` the
// template tried, "" when it was too long).
int makeFile(const std::string& prefix, const char* fallback, std::string& path,
             Failure* failure = nullptr);

}  // namespace privatetemp
