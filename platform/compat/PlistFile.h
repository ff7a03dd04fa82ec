#pragma once
// Property lists as Foundation reads them (NSDictionary dictionaryWithContentsOfFile:), in the
// XML and the binary form real Macs ship, through libplist.
#include <optional>
#include <string>

namespace compat {

// The string value of key in the top-level dictionary of the property list file at path.
// Nothing when the file cannot be read or parsed, its top level is not a dictionary, or the key
// is missing or not a string. The value's bytes are returned as stored (UTF-8).
std::optional<std::string> plistStringValue(const std::string& path, const std::string& key);

}  // namespace compat
