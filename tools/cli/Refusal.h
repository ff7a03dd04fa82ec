#pragma once
// How every tool says no to its input, so a person or a script meets one convention:
//   one line on standard error, "TOOL: FILE: REASON", naming what was refused and why;
//   exit status 1 for input that cannot be used (2 stays the bad command line's, 0 means the
//   job was done, never "done, with a warning that it is useless").
#include <ostream>
#include <string>

namespace quillmar::cli {

constexpr int kExitDone = 0;
constexpr int kExitBadInput = 1;

// Writes the refusal line to `err` and returns kExitBadInput.
int refuseInput(std::ostream& err, const std::string& tool, const std::string& subject,
                const std::string& reason);

}  // namespace quillmar::cli
