/*
 * Builds a CLI11 validator that accepts a decimal number of seconds between 0 and a given bound,
 * returning a readable message naming the range otherwise.
 */
#include "tools/cli/ValueChecks.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace quillmar::cli {

CLI::Validator secondsUpTo(double max) {
    std::ostringstream bound;
    // The bound is printed without decimals for the message: a max of 300 gives "0 to 300".
    bound << std::fixed << std::setprecision(0) << max;
    const std::string range = "0 to " + bound.str();
    return CLI::Validator(
        [max, range](std::string& value) -> std::string {
            char* end = nullptr;
            errno = 0;
            const double seconds = std::strtod(value.c_str(), &end);
            // Each test refuses a different input: "" is empty, "5s" leaves *end on 's', "1e999"
            // sets errno to ERANGE, "inf" and "nan" are not finite, and "-1" or a value above max
            // is out of range.
            if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) ||
                seconds < 0 || seconds > max) {
                return "\"" + value + "\" is not a number from " + range;
            }
            return {};
        },
        "");
}

}  // namespace quillmar::cli
