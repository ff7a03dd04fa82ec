/*
 * Finds the bundle this copy of the bridge presents and turns it into the strings a Linux browser
 * lists. `ownPath` feeds `bundleLink`, which feeds `readBridgedBundle`, which reads Info.plist
 * through `readPluginBundle`. `listing` runs that chain once per load and keeps the result in a
 * function-local static. `mimeDescriptionOf` writes the Linux MIME form.
 */
#include "testbed/bridge/BridgedBundle.h"

#include <dlfcn.h>

#include <filesystem>

#include "testbed/bundles/LinuxPluginFolder.h"
#include "testbed/bridge/BridgeLog.h"

namespace bridge {

std::string ownPath() {
    Dl_info info = {};
    // `dladdr` on the address of `ownPath` itself names the file holding this code, so the result
    // is this copy of the bridge and not the browser's executable.
    if (dladdr(reinterpret_cast<void*>(&ownPath), &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    return info.dli_fname;
}

std::string bundleLink() {
    return ownPath() + testbed::kBridgeBundleLinkSuffix;
}

std::optional<testbed::BundleInfo> readBridgedBundle(std::string& error) {
    const std::string link = bundleLink();
    std::error_code code;
    // Only a symbolic link is accepted: a plain file or directory at that path makes
    // `read_symlink` fail.
    const std::filesystem::path target = std::filesystem::read_symlink(link, code);
    if (code) {
        error = link + ": no link to a bundle beside the bridge";
        return std::nullopt;
    }
    const std::string bundlePath = target.string();
    // A dangling link, or one to a file, fails here with a plainer message than `readPluginBundle`
    // would give.
    if (!std::filesystem::is_directory(bundlePath, code)) {
        error = bundlePath + ": the bundle is gone";
        return std::nullopt;
    }
    std::string reason;
    auto bundle = testbed::readPluginBundle(bundlePath, reason);
    if (!bundle) {
        error = bundlePath + ": " + reason;
        return std::nullopt;
    }
    return bundle;
}

// Example: "application/x-a" with suffixes "a", "b" and description "A", then "text/x-c" with no
// suffixes and description "C", give "application/x-a:a,b:A;text/x-c::C".
std::string mimeDescriptionOf(const testbed::BundleInfo& bundle) {
    std::string text;
    for (const auto& type : bundle.mimeTypes) {
        if (!text.empty()) text += ';';
        text += type.type + ':';
        for (size_t i = 0; i < type.suffixes.size(); ++i) {
            if (i) text += ',';
            text += type.suffixes[i];
        }
        text += ':' + type.description;
    }
    return text;
}

const Listing* listing() {
    // Read once: a browser asks for these strings while it builds its plug-in list and keeps the
    // pointers, so they must not change while this copy of the bridge stays loaded.
    static const std::optional<Listing> cached = []() -> std::optional<Listing> {
        std::string error;
        const auto bundle = readBridgedBundle(error);
        if (!bundle) {
            reportError("cannot list " + error);
            return std::nullopt;
        }
        // A bundle with no MIME types is refused, since the browser would list a plug-in it can
        // never pick.
        if (bundle->mimeTypes.empty()) {
            reportError("cannot list " + bundle->path + ": Info.plist names no MIME type");
            return std::nullopt;
        }
        return Listing{mimeDescriptionOf(*bundle), bundle->name, bundle->description,
                       bundle->version};
    }();
    return cached ? &*cached : nullptr;
}

}  // namespace bridge
