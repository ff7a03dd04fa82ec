#pragma once
// Checks of option values that CLI11 lacks in the form our tools need.
#include <CLI/CLI.hpp>

namespace quillmar::cli {

// A number of seconds from 0 to `max`, fractions allowed. Refuses what is not a finite number
// ("nan" and "inf" read as numbers, and NaN slips through any comparison with a bound).
CLI::Validator secondsUpTo(double max);

}  // namespace quillmar::cli
