#pragma once
// The plug-in bundles inside an installer package (a tar archive whose members are relative to
// the target "/"), read with libarchive. Nothing is extracted and nothing of the package runs:
// only each bundle's Contents/Info.plist is read into memory, and the member names kept so the
// bundle's executable can be checked for.
#include <set>
#include <string>
#include <vector>

namespace quillmar::catalog {

struct BundleMember {
    std::string folder;     // "Library/Internet Plug-Ins/Name.plugin"
    std::string infoPlist;  // the bytes of folder + "/Contents/Info.plist"
};

struct PackageContents {
    std::vector<BundleMember> bundles;  // in archive order
    std::set<std::string> members;      // every member's path, "./" and trailing "/" removed
};

// Reads the package at `path`; false with `reason` when it is no tar archive libarchive reads
// whole, or a bundle's Info.plist is not a regular member of sensible size.
bool readPackageContents(const std::string& path, PackageContents& contents, std::string& reason);

}  // namespace quillmar::catalog
