/*
 * Maps between a bundle folder and its executable at Contents/MacOS/<name>, forward through the
 * CFBundleExecutable key of Contents/Info.plist and backward by checking the two parent folder
 * names. It also finds the bundle of the loaded module itself through dladdr and realpath.
 */
#include "platform/services/BundlePath.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "platform/services/PlistFile.h"

namespace macos {

namespace {

// Without a slash the parent is ""; "/x" also gives "".
std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string bundleExecutablePath(const std::string& bundlePath) {
    if (bundlePath.empty()) return "";
    std::string bundle = bundlePath;
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    std::string executable =
        macos::plistStringValue(bundle + "/Contents/Info.plist", "CFBundleExecutable").value_or("");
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
    if (nameOf(macos) != "MacOS" || nameOf(contents) != "Contents") return "";
    std::string bundle = parentOf(contents);
    // "/A/Foo.plugin/Contents/MacOS/Foo" gives "/A/Foo.plugin"; "Contents/MacOS/Foo" gives ""
    // because no bundle folder lies above Contents.
    return bundle.empty() || nameOf(modulePath).empty() ? "" : bundle;
}

std::string loadedBundlePath() {
    Dl_info info = {};
    // dladdr on this function's own address names the file holding this code, so the result is the
    // module's own bundle.
    if (dladdr(reinterpret_cast<void*>(&loadedBundlePath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return "";
    }
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) return "";
    return bundlePathOfExecutable(resolved);
}

}  // namespace macos
