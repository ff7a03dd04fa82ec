/*
 * Reads one fault setting from its command-line text into a Fault. Each number goes through
 * readCount, which takes only plain decimal digits up to a bound. Each kind writes only its own
 * fields, so calls for different kinds add up on the same Fault. An unknown kind, or a value that
 * does not read, returns false before anything is assigned.
 */
#include "testbed/site/Fault.h"

#include <cerrno>
#include <cstdlib>

namespace quillmar::site {
namespace {

// The digit check comes first because strtoull alone would accept leading spaces, a sign or "-1"
// (which wraps). errno catches numbers too large for unsigned long long, and `max` catches the
// rest: "600" fails for status.
bool readCount(const std::string& text, unsigned long long max, unsigned long long& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value > max) return false;
    out = value;
    return true;
}

}  // namespace

bool applyFaultSetting(Fault& fault, const std::string& kind, const std::string& value) {
    unsigned long long number = 0;
    if (kind == "status") {
        // Status must be 100 to 599, so "99" and "600" both fail.
        if (!readCount(value, 599, number) || number < 100) return false;
        fault.status = static_cast<int>(number);
    } else if (kind == "drop") {
        // The SIZE_MAX bound keeps the cast to size_t from truncating where size_t is narrower
        // than unsigned long long.
        if (!readCount(value, SIZE_MAX, number)) return false;
        fault.dropAfter = static_cast<std::size_t>(number);
    } else if (kind == "announce") {
        if (!readCount(value, SIZE_MAX, number)) return false;
        fault.announce = static_cast<std::size_t>(number);
    } else if (kind == "trickle") {
        const auto slash = value.find('/');
        unsigned long long delay = 0;
        // "16/50" gives 16-byte pieces 50 ms apart. The size must be 1 to 1048576 and the delay at
        // most 60000 ms, so "0/50" and "16" both fail. Both numbers are read before either field
        // is set.
        if (slash == std::string::npos || !readCount(value.substr(0, slash), 1 << 20, number) ||
            number == 0 || !readCount(value.substr(slash + 1), 60000, delay)) {
            return false;
        }
        fault.trickleBytes = static_cast<std::size_t>(number);
        fault.trickleDelay = std::chrono::milliseconds(delay);
    } else if (kind == "body") {
        // Any text is taken, the empty one included.
        fault.body = value;
    } else if (kind == "redirect") {
        if (value.empty()) return false;
        fault.redirectTo = value;
    } else if (kind == "chunked") {
        // The value is ignored.
        fault.chunked = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace quillmar::site
