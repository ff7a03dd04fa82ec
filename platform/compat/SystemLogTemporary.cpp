/*
 * Writes a printf-style message to standard error and ends it with a newline.
 */
#include <cstdarg>
#include <cstdio>

#include "platform/compat/SystemLogTemporary.h"

namespace compat {
void systemLogTemporary(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
}
}  // namespace compat
