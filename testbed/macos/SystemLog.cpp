/*
 * Writes printf-style log lines to standard error, each prefixed with local time to the
 * millisecond, the program's short name and its pid. showSystemLog switches all output on or off
 * through a flag that both functions share.
 */
#include "platform/services/SystemLog.h"

#include <errno.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

namespace macos {

namespace {

bool g_shown = true;

std::string linePrefix() {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    struct tm local {};
    char stamp[32] = "";
    time_t seconds = now.tv_sec;
    // If local time cannot be had, the stamp stays empty but the line is still written.
    if (localtime_r(&seconds, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char prefix[256];
    std::snprintf(prefix, sizeof prefix, "%s.%03ld %s[%ld] ", stamp,
                  static_cast<long>(now.tv_usec / 1000), program_invocation_short_name,
                  static_cast<long>(getpid()));
    return prefix;
}

}  // namespace

void showSystemLog(bool shown) {
    g_shown = shown;
}

void systemLog(const char* format, ...) {
    if (!g_shown || format == nullptr) return;
    std::string line = linePrefix();

    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // A first pass on a copy of the arguments measures the message, because a va_list cannot be
    // reused once it is consumed.
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        // The extra byte holds vsnprintf's terminator and is cut off after formatting; a negative
        // length from a format error leaves only the prefix.
        std::string message(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(message.data(), message.size(), format, args);
        message.resize(static_cast<std::size_t>(length));
        line += message;
    }
    va_end(args);
    // line always holds the prefix, so back has a character to read; a message that already ends
    // in a newline gets no second one.
    if (line.back() != '\n') line += '\n';

    // Straight to the descriptor: stderr's FILE buffer could split or reorder the line.
    std::fflush(stderr);
    const char* data = line.data();
    std::size_t left = line.size();
    // A short write continues where it stopped, and EINTR retries; any other failure drops the
    // rest of the line without a report.
    while (left > 0) {
        ssize_t written = write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace macos
