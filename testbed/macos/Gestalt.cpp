/*
 * Answers the three system-version Gestalt selectors by reading ProductVersion from the system
 * version property list and returning its major, minor or bug-fix number; any other selector is
 * refused.
 */
#include "platform/services/Gestalt.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/services/PlistFile.h"
#include "platform/services/macpaths.h"

namespace {

// The index-th dot-separated number of a version text such as "10.9.5"; 0 past its end.
SInt32 versionNumberAt(const std::string& version, int index) {
    std::string::size_type start = 0;
    // For index 2 of "10.9.5" the loop skips two dots and start lands on "5"; a missing dot, as
    // for index 2 of "11.0", gives 0.
    for (int i = 0; i < index; ++i) {
        start = version.find('.', start);
        if (start == std::string::npos) return 0;
        ++start;
    }
    // strtol stops at the next dot, so "9.5" yields 9; a field that starts with no digit yields 0.
    long value = std::strtol(version.c_str() + start, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < 0) return 0;
    return static_cast<SInt32>(value);
}

}  // namespace

extern "C" OSErr Gestalt(OSType selector, SInt32* response) {
    int index;
    switch (selector) {
        case gestaltSystemVersionMajor:
            index = 0;
            break;
        case gestaltSystemVersionMinor:
            index = 1;
            break;
        case gestaltSystemVersionBugFix:
            index = 2;
            break;
        default:
            return gestaltUndefSelectorErr;
    }
    // The selector is judged first, so an unknown selector reports gestaltUndefSelectorErr even
    // when response is null.
    if (response == nullptr) return paramErr;
    std::optional<std::string> version =
        macos::plistStringValue(QM_PATH_SYSTEM_VERSION_PLIST, "ProductVersion");
    if (!version || version->empty()) return gestaltUnknownErr;
    *response = versionNumberAt(*version, index);
    return noErr;
}
