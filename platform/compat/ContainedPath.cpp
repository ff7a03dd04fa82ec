/*
 * Decides whether an install-options path stays inside the disk image it is joined to, and words
 * the warning line when it does not.
 */
#include "platform/compat/ContainedPath.h"

namespace compat {

bool isContainedPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    size_t start = 0;
    // With start <= size, a trailing '/' ends on one empty component; only a component exactly
    // "..", as in "a/../b", refuses, and "a/..b" passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string refusedOptionsLine(const std::string& options) {
    if (isContainedPath(options)) return "";
    const char* reason = options.empty()     ? "they name no package inside the disk image"
                         : options[0] == '/' ? "an absolute path leads out of the disk image"
                                             : "\"..\" leads out of the disk image";
    return "[Warning] install options \"" + options + "\" refused: " + reason + "\n";
}

}  // namespace compat
