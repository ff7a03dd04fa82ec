#pragma once
// Which Mac bundle this copy of the bridge presents, and how a Linux browser lists it: the link
// "<this file>.bundle" names the bundle, whose Info.plist gives the MIME types, name,
// description and version, as a Mac browser reads them without loading any code.
#include <optional>
#include <string>

#include "testbed/bundles/PluginBundle.h"

namespace bridge {

struct Listing {
    std::string mimeDescription;  // "type:suffix,suffix:description;..." as NP_GetMIMEDescription
    std::string name;
    std::string description;
    std::string version;
};

// The path of this loaded copy of the bridge ("" when the loader cannot say).
std::string ownPath();

// The link beside this copy that names its bundle.
std::string bundleLink();

// The bundle as it is on disk now; nothing (with `error` set) when the link or the bundle is
// missing, or its Info.plist cannot be read or names no executable.
std::optional<testbed::BundleInfo> readBridgedBundle(std::string& error);

// The listing, read once per load of the bridge. Null when the bundle cannot be listed; the
// reason is written on standard error the first time.
const Listing* listing();

// "type:suffixes:description" entries joined by ";", the Linux form of WebPluginMIMETypes.
std::string mimeDescriptionOf(const testbed::BundleInfo& bundle);

}  // namespace bridge
