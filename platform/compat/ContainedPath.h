#pragma once
#include <string>

namespace compat {

// True for a relative path without ".." components: joined to a folder, it names something
// inside that folder (a package inside a disk image, a member of a package).
bool isContainedPath(const std::string& path);

}  // namespace compat
