/*
 * Decides whether a row's ratio meets its goal text, and prints the row as one pipe-separated
 * line. The format helpers scale figures to a readable unit.
 */
#include "bench/support/TableRow.h"

#include <cmath>
#include <cstdlib>

namespace quillmar_bench {

bool TableRow::holds() const {
    // Zero, negative, NaN and infinite ratios fail. NaN fails because it is not greater than 0.
    if (!(ratio > 0) || !std::isfinite(ratio)) return false;
    // The number is read after the two-character operator: ">= 0.95" gives atof(" 0.95") = 0.95.
    const double limit = std::atof(goal.c_str() + (goal.size() > 2 ? 2 : 0));
    if (goal.rfind(">=", 0) == 0) return ratio >= limit;
    if (goal.rfind("<=", 0) == 0) return ratio <= limit;
    // A goal that begins with neither operator never holds.
    return false;
}

void printRow(const TableRow& row, std::FILE* out) {
    std::fprintf(out, "ROW|%s|%s|%s|%.3f|%s|%s\n", row.path.c_str(), row.ours.c_str(),
                 row.peer.c_str(), row.ratio, row.goal.c_str(), row.holds() ? "yes" : "NO");
    // Flushed per row so rows interleave correctly with other output on the same descriptor.
    std::fflush(out);
}

std::string formatSeconds(double seconds) {
    char text[32];
    // The unit is picked by magnitude: 0.0042 s becomes "4.20 ms", and 0.00003 s becomes "30.0
    // us".
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

std::string formatRate(double bytesPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB/s", bytesPerSecond / 1e6);
    return text;
}

std::string formatNumber(double value, const char* unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f %s", value, unit);
    return text;
}

}  // namespace quillmar_bench
