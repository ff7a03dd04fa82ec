/*
 * Error lines go to standard error, flushed so none waits in a buffer.
 */
#include "testbed/bridge/BridgeLog.h"

#include <cstdio>

namespace bridge {

void reportError(const std::string& line) {
    std::fprintf(stderr, "quillmar-bridge: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace bridge
