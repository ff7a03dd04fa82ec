#pragma once
// "quillmar-catalog show": what the plug-in sees in a catalogue file.
#include <iosfwd>
#include <string>
#include <vector>

namespace catalog {

// args are the words after "show". Returns the exit status: 0 shown, 1 unreadable input,
// 2 wrong usage.
int runShow(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kShowUsage;

}  // namespace catalog
