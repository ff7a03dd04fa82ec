#pragma once
// The installer package inside a disk image (a read-only squashfs image), copied out with
// Debian's unsquashfs into a private folder so that it can be read like any package. The image
// is never mounted and nothing in it runs; links are not followed out of it.
#include <string>
#include <vector>

namespace quillmar::catalog {

// The package names (".pkg") at the image's root, sorted; false with `reason` when the image
// cannot be listed.
bool listImagePackages(const std::string& image, std::vector<std::string>& names,
                       std::string& reason);

// Copies the root-level package `name` of `image` to the new file `target` (which must not
// exist); false with `reason` when it is not a regular file of the image.
bool copyImagePackage(const std::string& image, const std::string& name, const std::string& target,
                      std::string& reason);

}  // namespace quillmar::catalog
