/*
 * Answers the macOS version, name, word size and kernel build from SystemVersion.plist and uname;
 * each call reads afresh, and a failing uname gives a fixed text instead of an error.
 */
#include "platform/mac/macquillmarutil.h"

#include <optional>

#include "platform/services/MacPosix.h"
#include "platform/services/PlistFile.h"
#include "platform/services/macpaths.h"

namespace macquillmarutil {

namespace {

std::string systemVersionValue(const char* key) {
    return macos::plistStringValue(QM_PATH_SYSTEM_VERSION_PLIST, key).value_or("");
}

}  // namespace

std::string getOSVersion() {
    return systemVersionValue("ProductVersion");
}

std::string getOSName() {
    return systemVersionValue("ProductName");
}

std::string getSystemType() {
    struct utsname name {};
    if (macos::uname(&name) != 0) return "Unknown SystemType(uname failed)";
    // Only the exact machine name "x86_64" counts as 64-bit; "arm64", for example, yields "32".
    return std::string(name.machine) == "x86_64" ? "64" : "32";
}

std::string getOSInfo() {
    struct utsname name {};
    if (macos::uname(&name) != 0) return "Unknown OSInfo(uname failed)";
    return name.version;
}

}  // namespace macquillmarutil
