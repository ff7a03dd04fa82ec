/*
 * Reads a plug-in bundle's property list with libplist into BundleInfo and turns a bundle version
 * into four comma-separated numbers. readBundleInfo requires a dictionary at the top, then takes
 * string fields through stringValue, which makes a missing or non-string key an empty string,
 * falls back to a second key for the name and the version, and collects the MIME types.
 * catalogueVersion works on a version string alone.
 */
#include "tools/catalog/BundleInfo.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace quillmar::catalog {

namespace {

// Frees the parsed tree on every return of readBundleInfo.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

std::string stringValue(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return "";
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text = value != nullptr ? value : "";
    // The string copied out of the node is freed once it is held in text.
    std::free(value);
    return text;
}

std::vector<MimeTypeEntry> mimeTypes(plist_t dict) {
    std::vector<MimeTypeEntry> types;
    plist_t node = plist_dict_get_item(dict, "WebPluginMIMETypes");
    // Each key of the WebPluginMIMETypes dictionary is a type; its description is read only when
    // the value is itself a dictionary, and empty keys are dropped.
    if (node == nullptr || plist_get_node_type(node) != PLIST_DICT) return types;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        // A null key marks the end of the dictionary.
        if (key == nullptr) break;
        MimeTypeEntry entry;
        entry.type = key;
        std::free(key);
        if (value != nullptr && plist_get_node_type(value) == PLIST_DICT)
            entry.description = stringValue(value, "WebPluginTypeDescription");
        if (!entry.type.empty()) types.push_back(entry);
    }
    std::free(iter);
    return types;
}

}  // namespace

bool readBundleInfo(const std::string& plistBytes, BundleInfo& info, std::string& reason) {
    plist_t parsed = nullptr;
    // Empty bytes are not parsed; the null root is then refused as not a dictionary.
    if (!plistBytes.empty())
        plist_from_memory(plistBytes.data(), static_cast<uint32_t>(plistBytes.size()), &parsed);
    PlistPtr root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        reason = "is not a property list with a dictionary at its top";
        return false;
    }
    info.executable = stringValue(root.get(), "CFBundleExecutable");
    info.name = stringValue(root.get(), "WebPluginName");
    if (info.name.empty()) info.name = stringValue(root.get(), "CFBundleName");
    info.description = stringValue(root.get(), "WebPluginDescription");
    info.version = stringValue(root.get(), "CFBundleShortVersionString");
    if (info.version.empty()) info.version = stringValue(root.get(), "CFBundleVersion");
    info.mimeTypes = mimeTypes(root.get());
    return true;
}

bool catalogueVersion(const std::string& bundleVersion, std::string& version, std::string& reason) {
    // Splits on dots, keeping empty parts: "1..2" gives 1, empty, 2 and is refused below, while
    // "1.2" gives 1 and 2, is padded with zeros and comes out as "1,2,0,0".
    std::vector<std::string> parts(1);
    for (char c : bundleVersion) {
        if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    const auto refuse = [&](const std::string& why) {
        reason = "version \"" + bundleVersion + "\" " + why;
        return false;
    };
    if (bundleVersion.empty()) return refuse("is missing (CFBundleShortVersionString)");
    if (parts.size() > 4) return refuse("has more than four numbers");
    // Nine digits at most keeps a part below 1000000000, within a 32-bit int.
    for (const std::string& part : parts) {
        // The plug-in compares versions number by number with atoi: anything else in a part
        // would compare as something the operator did not write.
        if (part.empty() || part.size() > 9 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return refuse("does not fit four numbers separated by \".\"");
    }
    while (parts.size() < 4) parts.push_back("0");
    // Emptied first so that the first part gets no leading comma.
    version.clear();
    for (const std::string& part : parts) version += (version.empty() ? "" : ",") + part;
    return true;
}

}  // namespace quillmar::catalog
