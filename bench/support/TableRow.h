#pragma once
// One row of the summary table that scripts/bench.sh prints: each benchmark program ends its
// output with lines "ROW|path|ours|peer|ratio|goal|holds", which the script gathers from all
// programs into one table.
#include <cstdio>
#include <string>

namespace quillmar_bench {

struct TableRow {
    std::string path;
    std::string ours;  // Quillmar's median, with its unit
    std::string peer;  // the peer's median or the limit, with its unit
    double ratio = 0;  // as the goal states it
    std::string goal;  // such as ">= 0.95" or "<= 12"
    // A row without figures (a step that could not run) never holds.
    bool holds() const;
};

// Writes the row to out (standard output unless told otherwise).
void printRow(const TableRow& row, std::FILE* out = stdout);

// Figures with their units.
std::string formatSeconds(double seconds);
std::string formatRate(double bytesPerSecond);
std::string formatNumber(double value, const char* unit);

}  // namespace quillmar_bench
