#pragma once
// One chart's data: named columns and rows of text cells, given out as JSON (numbers as
// numbers) and as CSV.
#include <string>
#include <vector>

namespace quillmar::reports {

struct ReportTable {
    std::vector<std::string> columns;
    // Whether each column holds whole numbers.
    std::vector<bool> numeric;
    std::vector<std::vector<std::string>> rows;

    // The cell of `row` in the column named `column` ("" when there is none).
    const std::string& cell(std::size_t row, const std::string& column) const;
    long long number(std::size_t row, const std::string& column) const;
};

// [{"column": value, ...}, ...]
std::string tableJson(const ReportTable& table);

// A header line and one line per row, fields quoted as RFC 4180 writes them. A text cell that a
// spreadsheet would run as a formula (=, +, -, @ first) is led by "'" so that it stays text.
std::string tableCsv(const ReportTable& table);

}  // namespace quillmar::reports
