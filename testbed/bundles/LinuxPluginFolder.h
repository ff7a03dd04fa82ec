#pragma once
// The folder a Linux browser is pointed at so that it sees the Mac plug-in bundles of a Mac
// plug-in folder, as a Mac browser sees "/Library/Internet Plug-Ins". For every bundle it holds
//   NAME.so         a copy of the bridge (testbed/bridge/), which presents the bundle
//   NAME.so.bundle  a symbolic link to the bundle itself, which tells the bridge which one
// Each entry needs a file of its own: a loader opens one copy of a file however often it is
// asked, and each bridge holds the state of its one bundle.
#include <string>
#include <vector>

namespace testbed {

struct PluginFolderExport {
    std::vector<std::string> written;  // entries added or brought up to date
    std::vector<std::string> kept;     // entries already current
    std::vector<std::string> removed;  // entries whose bundle is gone
    std::vector<std::string> skipped;  // "bundle: reason" for bundles a browser cannot list
    std::string error;                 // set when the folder could not be written at all
};

// Brings linuxFolder in step with the bundles of macFolder: creates it when missing, writes an
// entry for each listable bundle, replaces entries only when they differ (a browser may have a
// bridge loaded: files are renamed into place, never rewritten), and removes the entries it
// made for bundles that are gone. Files in linuxFolder that are not such entries are left alone.
PluginFolderExport exportPluginFolder(const std::string& macFolder, const std::string& linuxFolder,
                                      const std::string& bridgePath);

// The suffix of the link beside each bridge copy.
inline constexpr const char* kBridgeBundleLinkSuffix = ".bundle";

}  // namespace testbed
