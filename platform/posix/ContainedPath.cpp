/*
 * Decides whether install options name something inside a disk image and, if not, words the
 * refusal as one warning line; refusedOptionsLine tries its cases in order, so the first that
 * fails gives the reason.
 */
#include "platform/posix/ContainedPath.h"

namespace posix {

bool isContainedPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    size_t start = 0;
    // The bound includes size() so a trailing empty component is still visited: for "a/.." start
    // goes 0 then 2, and compare(2, 2, "..") matches.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string refusedOptionsLine(const std::string& options, bool reachedInImage) {
    const char* reason = nullptr;
    if (options.empty()) {
        reason = "they name no package inside the disk image";
    } else if (options[0] == '/') {
        reason = "an absolute path leads out of the disk image";
    } else if (!isContainedPath(options)) {
        reason = "\"..\" leads out of the disk image";
    } else if (!reachedInImage) {
        reason = "the disk image holds no plain file there that is not reached through a link";
    } else {
        return "";
    }
    return "[Warning] install options \"" + options + "\" refused: " + reason + "\n";
}

}  // namespace posix
