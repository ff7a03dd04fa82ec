#pragma once
// What a package cannot say about itself and the operator decides: policies, conditions,
// names in the customer's language. One small JSON file beside the packages holds them, one
// entry per package file; every field is optional and unset ones take the safe default.
//
//   {
//     "Sign.pkg":     { "displayName": "전자서명 모듈", "hashCheck": "must" },
//     "Keyboard.dmg": { "package": "Keyboard.pkg", "optional": true }
//   }
#include <map>
#include <optional>
#include <string>

namespace quillmar::catalog {

// Each field unset when the file does not give it.
struct PackageSettings {
    std::optional<std::string> displayName, description;
    std::optional<std::string> hashCheck, signVerify;  // "must", "confirm" or "ignore"
    std::optional<bool> optional;                      // type="Option": the page may leave it
    std::optional<std::string> browserType, browserVersion, systemType, uninstallKey;
    std::optional<int> platformMajor, platformMinor;
    std::optional<std::string> policyInfo;
    std::optional<std::string> mimeType;  // which of the bundle's MIME types, when it has several
    std::optional<std::string> package;   // which package of a disk image, when it has several
};

// Package file name to its settings.
using SettingsFile = std::map<std::string, PackageSettings>;

// Reads the settings from JSON text; false with `reason` (naming the entry and field) for text
// that is not JSON, a field nobody reads (a misspelt one would be silently ignored), a value
// of the wrong kind, or a policy word the plug-in does not know.
bool parsePackageSettings(const std::string& text, SettingsFile& settings, std::string& reason);

}  // namespace quillmar::catalog
