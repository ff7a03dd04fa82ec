#pragma once
#include <string>

namespace posix {

// True for a relative path without ".." components: joined to a folder, it names something
// inside that folder (a package inside a disk image, a member of a package).
bool isContainedPath(const std::string& path);

// Why install options do not name a package inside a disk image, as one line for the install
// log the site receives: "[Warning] install options "<options>" refused: <reason>\n". "" when
// they do: isContainedPath, and `reachedInImage` (the image itself holds a plain file there,
// not reached through a link).
std::string refusedOptionsLine(const std::string& options, bool reachedInImage);

}  // namespace posix
