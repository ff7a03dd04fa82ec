#pragma once
// Property lists as Foundation reads them (NSDictionary dictionaryWithContentsOfFile:), in the
// XML and the binary form real Macs ship, through libplist.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace macos {

// The string value of key in the top-level dictionary of the property list file at path.
// Nothing when the file cannot be read or parsed, its top level is not a dictionary, or the key
// is missing or not a string. The value's bytes are returned as stored (UTF-8).
std::optional<std::string> plistStringValue(const std::string& path, const std::string& key);

// One value of a property list, as Foundation hands them out (NSString, NSNumber, NSArray,
// NSDictionary, ...), for callers that read nested keys.
struct PlistValue {
    enum class Kind { String, Integer, Real, Boolean, Array, Dictionary, Other };
    Kind kind = Kind::Other;
    std::string string;             // String (also the text of a date or key)
    int64_t integer = 0;            // Integer
    double real = 0;                // Real
    bool boolean = false;           // Boolean
    std::vector<PlistValue> items;  // Array
    std::vector<std::pair<std::string, PlistValue>> entries;  // Dictionary, in file order

    // The dictionary entry for key; null when absent or this is no dictionary.
    const PlistValue* find(const std::string& key) const;
};

// The whole property list file at path. Nothing when it cannot be read or parsed.
std::optional<PlistValue> plistContents(const std::string& path);

}  // namespace macos
