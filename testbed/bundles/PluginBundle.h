#pragma once
// Plug-in bundles as a Mac browser finds them (quillmar-host and the bridge for Linux browsers
// read them the same way): "X.plugin" folders in the plug-in folder, each
// described by its Contents/Info.plist (name, description, version, and the MIME types under
// WebPluginMIMETypes) with its code in Contents/MacOS/<CFBundleExecutable>.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testbed {

struct MimeTypeInfo {
    std::string type;
    std::string description;
    std::vector<std::string> suffixes;
};

struct BundleInfo {
    std::string path;        // the bundle folder
    std::string filename;    // its name, as navigator.plugins shows it ("Quillmar.plugin")
    std::string executable;  // the loadable module inside it
    std::string name;
    std::string description;
    std::string version;
    std::vector<MimeTypeInfo> mimeTypes;

    bool handles(const std::string& mimeType) const;
};

// Reads one bundle; nothing (with `error` set) when it has no readable Info.plist or names no
// executable inside Contents/MacOS/.
std::optional<BundleInfo> readPluginBundle(const std::string& bundlePath, std::string& error);

// Every readable bundle in `folder`, in name order. Unreadable ones are passed to `skipped`
// with the reason.
std::vector<BundleInfo> scanPluginFolder(
    const std::string& folder,
    const std::function<void(const std::string& bundle, const std::string& reason)>& skipped);

}  // namespace testbed
