#pragma once
// Reading a program's output line by line.
#include <string>
#include <vector>

namespace quillmar::testing {

// The lines of a text, without their line ends.
std::vector<std::string> splitLines(const std::string& text);
// The lines of `text` that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix);

}  // namespace quillmar::testing
