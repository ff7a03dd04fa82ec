#pragma once
// TEMPORARY until the shared system-log line lands in compat.
namespace compat {
void systemLogTemporary(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
