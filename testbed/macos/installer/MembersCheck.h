#pragma once
// The rules a package's members must keep among themselves, checked over the whole package
// before anything of it is written.
#include <string>
#include <vector>

#include "testbed/macos/installer/PackageMember.h"

namespace installer {

// Why the members, taken together, may not be installed, or "":
// - paths stay inside the target (relative, no ".."), each name no longer than the file system
//   takes, and the target itself ("." or "") only as a folder;
// - only files, folders and links;
// - no path twice, except a folder given again; nothing beneath a file; no file where another
//   member needs a folder;
// - a link's text is relative, without "..", no longer than a link may hold, and passes
//   through no link of the package; nothing is written beneath a link of the package;
// - a hard link names a file the package wrote before it.
std::string membersProblem(const std::vector<PackageMember>& members);

}  // namespace installer
