#pragma once
// Bundle paths, as NSBundle gives them on a Mac.
#include <string>

namespace macos {

// The executable of the bundle at bundlePath (an ".app" or ".plugin" folder): Contents/MacOS/
// followed by the CFBundleExecutable of Contents/Info.plist. "" when the bundle has no
// Info.plist, names no executable, or names one that would lie outside Contents/MacOS/.
std::string bundleExecutablePath(const std::string& bundlePath);

// The bundle that holds the executable at modulePath (".../X.plugin/Contents/MacOS/X" gives
// ".../X.plugin"); "" when modulePath is not inside a bundle's Contents/MacOS/.
std::string bundlePathOfExecutable(const std::string& modulePath);

// The bundle that holds the code running this call (the loaded plug-in's own bundle); "" when
// that code was not loaded from a bundle.
std::string loadedBundlePath();

}  // namespace macos
