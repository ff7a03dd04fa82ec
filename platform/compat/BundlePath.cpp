/*
 * Maps a bundle folder to the executable its Contents/Info.plist names, and maps an executable
 * back to its bundle. bundleExecutablePath reads CFBundleExecutable through the local libplist
 * reader and accepts only a bare file name. loadedBundlePath asks the dynamic loader which file
 * holds this code, resolves that path, then walks it up through MacOS and Contents.
 */
#include "platform/compat/BundlePath.h"

#include <dlfcn.h>
#include <plist/plist.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <memory>

namespace compat {

namespace {

// Everything before the last '/': "/a/b" gives "/a", while "/a" and a name without any '/' both
// give "".
std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// TEMPORARY until the shared plist reader lands in compat.
std::string plistString(const std::string& file, const char* key) {
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file reads as empty and gives ""; a file over 1 MiB is not parsed.
    if (data.empty() || data.size() > (1u << 20)) return "";
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (root == nullptr) return "";
    // From here on, root is freed on every return.
    std::unique_ptr<void, decltype(&plist_free)> owner(root, plist_free);
    if (plist_get_node_type(root) != PLIST_DICT) return "";
    plist_t node = plist_dict_get_item(root, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return "";
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text = value != nullptr ? value : "";
    free(value);
    return text;
}

}  // namespace

std::string bundleExecutablePath(const std::string& bundlePath) {
    if (bundlePath.empty()) return "";
    std::string bundle = bundlePath;
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    // Trailing slashes are trimmed first, keeping a lone "/": "/Apps/X.app//" becomes
    // "/Apps/X.app", and a plist naming "X" gives "/Apps/X.app/Contents/MacOS/X".
    std::string executable = plistString(bundle + "/Contents/Info.plist", "CFBundleExecutable");
    // A bundle names a file of its own Contents/MacOS/, nothing elsewhere.
    if (executable.empty() || executable == "." || executable == ".." ||
        executable.find('/') != std::string::npos) {
        return "";
    }
    return bundle + "/Contents/MacOS/" + executable;
}

std::string bundlePathOfExecutable(const std::string& modulePath) {
    std::string macos = parentOf(modulePath);
    std::string contents = parentOf(macos);
    // "/A/X.app/Contents/MacOS/X" gives "/A/X.app"; a relative "Contents/MacOS/X" or a path ending
    // in '/' gives "".
    if (nameOf(macos) != "MacOS" || nameOf(contents) != "Contents") return "";
    std::string bundle = parentOf(contents);
    return bundle.empty() || nameOf(modulePath).empty() ? "" : bundle;
}

std::string loadedBundlePath() {
    Dl_info info = {};
    // dladdr on this function's own address names the loaded file that contains this code.
    if (dladdr(reinterpret_cast<void*>(&loadedBundlePath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return "";
    }
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) return "";
    return bundlePathOfExecutable(resolved);
}

}  // namespace compat
