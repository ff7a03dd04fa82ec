/*
 * Points descriptor 1 at /dev/null and returns a stream on a duplicate of the former descriptor 1.
 */
#include "bench/support/QuietStandardOutput.h"

#include <fcntl.h>
#include <unistd.h>

namespace quillmar_bench {

std::FILE* quietStandardOutput() {
    // Flushed first so that text already buffered reaches the real output before the switch.
    std::fflush(stdout);
    const int realStdout = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (realStdout < 0 || devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
        if (realStdout >= 0) close(realStdout);
        if (devNull >= 0) close(devNull);
        return nullptr;
    }
    close(devNull);
    return fdopen(realStdout, "w");
}

}  // namespace quillmar_bench
