/*
 * Splits a program's output into lines and picks those with a given prefix.
 */
#include "tests/support/TextLines.h"

#include <sstream>

namespace quillmar::testing {

// std::getline drops each line end; a final newline adds no empty line, while "a\n\nb" gives "a",
// "", "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : splitLines(text)) {
        // rfind at position 0 matches only at the start of the line.
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

}  // namespace quillmar::testing
