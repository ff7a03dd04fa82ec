#pragma once
// What a plug-in bundle's Info.plist says about the module a catalogue lists: the name pages
// and selection lists use, the MIME types the browser will list it under, its version and its
// descriptions. Read from the plist's bytes (XML or binary), never by loading the bundle.
#include <string>
#include <vector>

namespace quillmar::catalog {

struct MimeTypeEntry {
    std::string type;
    std::string description;  // WebPluginTypeDescription; "" when the plist gives none
};

struct BundleInfo {
    std::string executable;                // CFBundleExecutable
    std::string name;                      // WebPluginName, else CFBundleName
    std::string description;               // WebPluginDescription
    std::string version;                   // CFBundleShortVersionString, else CFBundleVersion
    std::vector<MimeTypeEntry> mimeTypes;  // WebPluginMIMETypes, in key order
};

// Reads an Info.plist's bytes; false with `reason` when they are no property list with a
// dictionary at its top.
bool readBundleInfo(const std::string& plistBytes, BundleInfo& info, std::string& reason);

// A bundle version ("1.0.2", "2.1.0.0") in the catalogue's form of four numbers separated by
// commas ("1,0,2,0"); missing trailing numbers are 0. False with `reason` for a version that
// does not fit: more than four parts, or a part that is not a number of at most nine digits.
bool catalogueVersion(const std::string& bundleVersion, std::string& version, std::string& reason);

}  // namespace quillmar::catalog
