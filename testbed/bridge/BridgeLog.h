#pragma once
// The bridge's one way of telling people what went wrong: a line on standard error, named so
// that it stands out among the browser's own lines.
#include <string>

namespace bridge {

void reportError(const std::string& line);

}  // namespace bridge
