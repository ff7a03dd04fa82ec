// Built twice: into quillmar_common for the plug-in, and into the installer helper through
// QUILLMAR_LOGGER_SOURCES. It must depend on nothing but the C library.
#include "common/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

void Logger::log(const char* format, ...) {
    // Read anew on every call: a run may switch logging on or off between messages.
    const char* destination = std::getenv("QUILLMAR_LOG");
    if (destination == nullptr || format == nullptr) return;

    std::unique_ptr<FILE, FileCloser> file;
    FILE* out = nullptr;
    if (std::strcmp(destination, "stdout") == 0) {
        out = stdout;
    } else if (std::strcmp(destination, "stderr") == 0) {
        out = stderr;
    } else {
        // "e": the helper starts child processes; they must not inherit the log file.
        file.reset(std::fopen(destination, "ae"));
        if (!file) return;
        out = file.get();
    }

    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
}
