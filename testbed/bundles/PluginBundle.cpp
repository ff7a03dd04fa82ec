/*
 * Reads Mac plug-in bundles from disk into BundleInfo records. scanPluginFolder lists the
 * ".plugin" directories of a folder, sorts their paths and passes each to readPluginBundle, which
 * parses Contents/Info.plist for the module, name, description, version and enabled MIME types.
 * Bundles it cannot read go to the skipped callback with the reason. BundleInfo::handles then
 * matches a requested MIME type against the types that were read.
 */
#include "testbed/bundles/PluginBundle.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "platform/services/BundlePath.h"
#include "platform/services/PlistFile.h"

namespace testbed {
namespace {

namespace fs = std::filesystem;

// Answers an empty string when the key is missing or holds a non-string value, so callers can
// chain fallbacks by testing empty().
std::string stringEntry(const macos::PlistValue& dictionary, const char* key) {
    const macos::PlistValue* value = dictionary.find(key);
    return value && value->kind == macos::PlistValue::Kind::String ? value->string : std::string();
}

}  // namespace

// Whole strings are compared, ignoring case: "Application/X-Foo" matches a declared
// "application/x-foo", but "application/x-foo; v=2" does not.
bool BundleInfo::handles(const std::string& mimeType) const {
    return std::any_of(mimeTypes.begin(), mimeTypes.end(), [&](const MimeTypeInfo& type) {
        return strcasecmp(type.type.c_str(), mimeType.c_str()) == 0;
    });
}

std::optional<BundleInfo> readPluginBundle(const std::string& bundlePath, std::string& error) {
    const std::string plistPath = bundlePath + "/Contents/Info.plist";
    const auto plist = macos::plistContents(plistPath);
    if (!plist || plist->kind != macos::PlistValue::Kind::Dictionary) {
        error = "no readable Contents/Info.plist";
        return std::nullopt;
    }
    BundleInfo bundle;
    bundle.path = bundlePath;
    bundle.filename = fs::path(bundlePath).filename().string();
    bundle.executable = macos::bundleExecutablePath(bundlePath);
    // The bundle is refused before any descriptive key is read, so a complete plist is still
    // rejected when no module is found.
    if (bundle.executable.empty()) {
        error = "Info.plist names no executable in Contents/MacOS";
        return std::nullopt;
    }
    bundle.name = stringEntry(*plist, "WebPluginName");
    if (bundle.name.empty()) bundle.name = stringEntry(*plist, "CFBundleName");
    // The name falls back from WebPluginName to CFBundleName to the folder stem:
    // "/lib/Quillmar.plugin" gives "Quillmar". The version likewise prefers
    // CFBundleShortVersionString.
    if (bundle.name.empty()) bundle.name = fs::path(bundlePath).stem().string();
    bundle.description = stringEntry(*plist, "WebPluginDescription");
    bundle.version = stringEntry(*plist, "CFBundleShortVersionString");
    if (bundle.version.empty()) bundle.version = stringEntry(*plist, "CFBundleVersion");

    const macos::PlistValue* types = plist->find("WebPluginMIMETypes");
    if (types && types->kind == macos::PlistValue::Kind::Dictionary) {
        for (const auto& [type, details] : types->entries) {
            const macos::PlistValue* enabled = details.find("WebPluginTypeEnabled");
            // Only an explicit boolean false drops a type; a missing key or a value of another
            // kind keeps it.
            if (enabled && enabled->kind == macos::PlistValue::Kind::Boolean && !enabled->boolean) {
                continue;
            }
            MimeTypeInfo info;
            info.type = type;
            info.description = stringEntry(details, "WebPluginTypeDescription");
            const macos::PlistValue* extensions = details.find("WebPluginExtensions");
            if (extensions && extensions->kind == macos::PlistValue::Kind::Array) {
                for (const auto& extension : extensions->items) {
                    // Non-string items of WebPluginExtensions are dropped without an error.
                    if (extension.kind == macos::PlistValue::Kind::String) {
                        info.suffixes.push_back(extension.string);
                    }
                }
            }
            bundle.mimeTypes.push_back(std::move(info));
        }
    }
    return bundle;
}

std::vector<BundleInfo> scanPluginFolder(
    const std::string& folder,
    const std::function<void(const std::string& bundle, const std::string& reason)>& skipped) {
    std::vector<std::string> candidates;
    std::error_code error;
    // A folder that cannot be opened, or an error while iterating or testing an entry, ends the
    // listing with what was gathered so far; nothing of it reaches skipped.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".plugin" && it->is_directory(error)) {
            candidates.push_back(it->path().string());
        }
    }
    // Every path shares the folder prefix, so this gives name order; both the skipped calls and
    // the returned list follow it.
    std::sort(candidates.begin(), candidates.end());
    std::vector<BundleInfo> bundles;
    for (const auto& candidate : candidates) {
        std::string reason;
        auto bundle = readPluginBundle(candidate, reason);
        if (bundle) {
            bundles.push_back(std::move(*bundle));
        } else {
            skipped(candidate, reason);
        }
    }
    return bundles;
}

}  // namespace testbed
