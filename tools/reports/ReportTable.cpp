/*
 * Looks up a chart table's cells by column name and writes the table as JSON or CSV. Both writers
 * walk the rows in order. A column's numeric flag decides whether its cells become JSON numbers
 * and whether CSV leaves them without the formula guard.
 */
#include "tools/reports/ReportTable.h"

#include <json/json.h>

namespace quillmar::reports {
namespace {

// Text cells starting with =, +, -, @, tab or CR get a leading "'", so "-5" becomes "'-5", but
// numeric cells keep their minus sign. A value holding a comma, quote, CR or LF is quoted with
// inner quotes doubled: say "hi" becomes "say ""hi""".
std::string csvField(const std::string& value, bool numeric) {
    std::string text = value;
    if (!numeric && !text.empty() &&
        (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' ||
         text[0] == '\r')) {
        text.insert(0, "'");
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

const std::string& ReportTable::cell(std::size_t row, const std::string& column) const {
    // The empty string is static, so the reference returned for a missing column or row stays
    // valid.
    static const std::string none;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c] == column && row < rows.size() && c < rows[row].size()) return rows[row][c];
    }
    return none;
}

// An empty cell, an unknown column or text that is not a number each give 0.
long long ReportTable::number(std::size_t row, const std::string& column) const {
    const std::string& text = cell(row, column);
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string tableJson(const ReportTable& table) {
    Json::Value rows(Json::arrayValue);
    for (const auto& row : table.rows) {
        Json::Value object(Json::objectValue);
        for (std::size_t c = 0; c < table.columns.size() && c < row.size(); ++c) {
            // Expects a numeric flag for each column. A numeric cell that std::stoll cannot read,
            // an empty one included, becomes JSON null.
            if (table.numeric[c]) {
                try {
                    object[table.columns[c]] = Json::Int64(std::stoll(row[c]));
                } catch (const std::exception&) {
                    object[table.columns[c]] = Json::Value();
                }
            } else {
                object[table.columns[c]] = row[c];
            }
        }
        rows.append(object);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, rows) + "\n";
}

std::string tableCsv(const ReportTable& table) {
    std::string csv;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        // Header names are written as they are, without csvField's guard or quoting.
        csv += (c ? "," : "") + table.columns[c];
    }
    csv += "\r\n";
    for (const auto& row : table.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            csv += (c ? "," : "") + csvField(row[c], c < table.numeric.size() && table.numeric[c]);
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace quillmar::reports
