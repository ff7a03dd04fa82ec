#include "common/Trace.h"

#include <cstdarg>

namespace {

// Standard output is looked up on every line rather than stored: it is the stream the process
// has at the time, whatever happened to it since start-up.
enum class Sink { STANDARD_OUTPUT, OTHER_STREAM, NOWHERE };

Sink g_sink = Sink::STANDARD_OUTPUT;
std::FILE* g_otherStream = nullptr;

}  // namespace

void trace(const char* format, ...) {
    std::FILE* out = Trace::destination();
    if (out == nullptr || format == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
}

namespace Trace {

void write(const char* data, std::size_t size) {
    std::FILE* out = destination();
    if (out == nullptr || size == 0) return;
    std::fwrite(data, 1, size, out);
}

void flush() {
    if (std::FILE* out = destination()) std::fflush(out);
}

std::FILE* destination() {
    switch (g_sink) {
        case Sink::STANDARD_OUTPUT:
            return stdout;
        case Sink::OTHER_STREAM:
            return g_otherStream;
        default:
            return nullptr;
    }
}

void redirect(std::FILE* to) {
    if (to == stdout) {
        g_sink = Sink::STANDARD_OUTPUT;
        g_otherStream = nullptr;
    } else {
        g_sink = to != nullptr ? Sink::OTHER_STREAM : Sink::NOWHERE;
        g_otherStream = to;
    }
}

void discard() {
    redirect(nullptr);
}

}  // namespace Trace
