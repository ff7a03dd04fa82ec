/*
 * Renders the dashboard as one HTML string from tables already read, with each section drawing its
 * own SVG charts through the chart helpers and adding JSON and CSV links for its tables.
 * dashboardPage writes the head, style and bucket links, then the modules, timeline, failures,
 * clients and rejections sections in that order. Every section looks its tables up with map::at,
 * so a view lacking any of the expected names makes the call throw std::out_of_range. Text from
 * the tables is passed through escapedtext::markup before it enters the page.
 */
#include "tools/reports/DashboardPage.h"

#include <ctime>
#include <set>
#include <vector>

#include "common/EscapedText.h"
#include "tools/reports/SvgCharts.h"

namespace quillmar::reports {
namespace {

// Embedded into a style element in the head of every page.
const char* const kStyle = R"(
body{font-family:sans-serif;margin:24px;color:#222;background:#fafafa}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 6px}
section{background:#fff;border:1px solid #ddd;border-radius:6px;padding:12px 16px;margin:12px 0}
.chart text{font-size:12px;fill:#333}.links{font-size:12px;color:#666}
.legend span{margin-right:14px;font-size:12px}.legend i{display:inline-block;width:11px;
height:11px;margin-right:4px;vertical-align:-1px}
table{border-collapse:collapse;font-size:12px}td,th{border-bottom:1px solid #eee;
padding:3px 8px;text-align:left;vertical-align:top}pre{margin:4px 0;white-space:pre-wrap;
max-width:900px;font-size:11px;background:#f4f4f4;padding:6px}.empty{color:#888}
)";

// A module's road, in the order the plug-in reports it.
std::vector<ChartSeries> stepSeries(const ReportTable& table) {
    // Names and colours of the five steps. Index s here matches columns[s] below, so the two
    // arrays must keep the same order.
    std::vector<ChartSeries> series = {
        {"requested", "#90a4ae", {}},       {"downloaded", "#42a5f5", {}},
        {"download failed", "#ff9800", {}}, {"installed", "#2e7d32", {}},
        {"install failed", "#d32f2f", {}},
    };
    const char* columns[] = {"requested", "downloaded", "download_failed", "installed",
                             "install_failed"};
    // Builds one series per step, each with one value per table row, so every series is as long as
    // the label list built from the same rows.
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        for (std::size_t s = 0; s < series.size(); ++s) {
            series[s].values.push_back(table.number(row, columns[s]));
        }
    }
    return series;
}

// Formats a bucket's start in UTC. With a 3600-second bucket, 7200000 ms is 7200 seconds, giving
// "01-01 02:00". Buckets of a day or longer show the date only, as "01-01".
std::string timeLabel(long long ms, long long bucketSeconds) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, bucketSeconds >= 86400 ? "%m-%d" : "%m-%d %H:%M", &parts);
    return text;
}

// Builds a table's JSON and CSV links; with table "modules", bucket 3600 and linkQuery "x=1" the
// JSON link is /api/modules?bucket=3600&x=1. The whole URL is escaped because it sits inside an
// attribute.
std::string links(const std::string& table, const DashboardView& view) {
    const std::string more = view.linkQuery.empty() ? "" : "&" + view.linkQuery;
    const std::string base = "/api/" + table + "?bucket=" + std::to_string(view.bucketSeconds);
    return "<div class=\"links\"><a href=\"" + escapedtext::markup(base + more) +
           "\">JSON</a> · <a href=\"" + escapedtext::markup(base + "&format=csv" + more) +
           "\">CSV</a></div>";
}

// Only a table with no rows gets the note, placed above a chart that would otherwise draw nothing.
std::string emptyNote(const ReportTable& table) {
    return table.rows.empty() ? "<p class=\"empty\">No reports yet.</p>" : "";
}

// Bar chart of the "clients" column for the label column the caller names, one bar per row in the
// query's order.
std::string countChart(const ReportTable& table, const std::string& labelColumn,
                       const std::string& colour) {
    std::vector<std::string> labels;
    ChartSeries clients{"clients", colour, {}};
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        labels.push_back(table.cell(row, labelColumn));
        clients.values.push_back(table.number(row, "clients"));
    }
    return emptyNote(table) + stackedBarChart(labels, {clients}, 560);
}

// One bar per module, labelled by module name, stacked from the five step counts.
std::string modulesSection(const DashboardView& view) {
    const ReportTable& modules = view.tables.at("modules");
    std::vector<std::string> labels;
    for (std::size_t row = 0; row < modules.rows.size(); ++row) {
        labels.push_back(modules.cell(row, "module"));
    }
    const auto series = stepSeries(modules);
    return "<section id=\"modules\"><h2>Modules: requested, downloaded, installed, failed</h2>" +
           chartLegend(series) + emptyNote(modules) + stackedBarChart(labels, series) +
           links("modules", view) + "</section>";
}

std::string timelineSection(const DashboardView& view) {
    const ReportTable& timeline = view.tables.at("timeline");
    // A std::set drops repeated names and sorts them, so each module gets one chart, in sorted
    // order.
    std::set<std::string> moduleSet;
    for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
        moduleSet.insert(timeline.cell(row, "module"));
    }
    std::string html = "<section id=\"timeline\"><h2>Over time, per module</h2>";
    // A table without rows gives five series with no values, used only for the shared legend's
    // names and colours.
    const auto legendSeries = stepSeries(ReportTable{});
    html += chartLegend(legendSeries) + emptyNote(timeline);
    // Each module gets a table of its own rows, copying the column names so stepSeries finds its
    // columns by name; rows keep the query's bucket order, so the columns read left to right in
    // time.
    for (const std::string& module : moduleSet) {
        ReportTable rows;
        rows.columns = timeline.columns;
        rows.numeric = timeline.numeric;
        std::vector<std::string> labels;
        for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
            // Rows of other modules are skipped; the label and the row are pushed together so each
            // column lines up with its time.
            if (timeline.cell(row, "module") != module) continue;
            rows.rows.push_back(timeline.rows[row]);
            labels.push_back(
                timeLabel(timeline.number(row, "bucket_start_ms"), view.bucketSeconds));
        }
        html += "<h3>" + escapedtext::markup(module) + "</h3>" +
                stackedColumnChart(labels, stepSeries(rows), 720, 160);
    }
    return html + links("timeline", view) + "</section>";
}

// One bar per failure group plus a table row holding the example log in a collapsed details
// element.
std::string failuresSection(const DashboardView& view) {
    const ReportTable& failures = view.tables.at("failures");
    std::vector<std::string> labels;
    ChartSeries counts{"reports", "#d32f2f", {}};
    std::string rows;
    for (std::size_t row = 0; row < failures.rows.size(); ++row) {
        // Only code 4 is labelled as a download failure; every other code, in practice 1, is
        // labelled install.
        const std::string step =
            failures.number(row, "result_code") == 4 ? " (download)" : " (install)";
        const std::string label =
            failures.cell(row, "module") + step + ": " + failures.cell(row, "message");
        labels.push_back(label);
        counts.values.push_back(failures.number(row, "reports"));
        rows += "<tr><td>" + escapedtext::markup(failures.cell(row, "module")) + "</td><td>" +
                escapedtext::markup(failures.cell(row, "message")) + "</td><td>" +
                failures.cell(row, "reports") + "</td><td><details><summary>example log" +
                "</summary><pre>" + escapedtext::markup(failures.cell(row, "example_log")) +
                "</pre></details></td></tr>";
    }
    std::string html = "<section id=\"failures\"><h2>Failures by message</h2>" +
                       emptyNote(failures) + stackedBarChart(labels, {counts});
    // The table head is written only when at least one failure row exists, leaving just the empty
    // note otherwise.
    if (!rows.empty()) {
        html +=
            "<table><tr><th>module</th><th>message</th><th>reports</th><th>installer log"
            "</th></tr>" +
            rows + "</table>";
    }
    return html + links("failures", view) + "</section>";
}

// Three count charts, then the latest clients table written column for column from the query, each
// cell escaped.
std::string clientsSection(const DashboardView& view) {
    std::string html = "<section id=\"clients\"><h2>Clients</h2>";
    html += "<h3>By system version</h3>" +
            countChart(view.tables.at("systems"), "os_version", "#5c6bc0") + links("systems", view);
    html += "<h3>By browser</h3>" + countChart(view.tables.at("browsers"), "browser", "#26a69a") +
            links("browsers", view);
    html += "<h3>By system type (32/64-bit)</h3>" +
            countChart(view.tables.at("architectures"), "system_type", "#8d6e63") +
            links("architectures", view);
    const ReportTable& clients = view.tables.at("clients");
    html += "<h3>Latest clients</h3><table><tr>";
    for (const std::string& column : clients.columns)
        html += "<th>" + escapedtext::markup(column) + "</th>";
    html += "</tr>";
    for (const auto& row : clients.rows) {
        html += "<tr>";
        for (const std::string& cell : row) html += "<td>" + escapedtext::markup(cell) + "</td>";
        html += "</tr>";
    }
    return html + "</table>" + links("clients", view) + "</section>";
}

// Reads the "rejections" table, which DashboardData does not provide; a view without it makes at()
// throw here.
std::string rejectionsSection(const DashboardView& view) {
    const ReportTable& rejections = view.tables.at("rejections");
    std::string html =
        "<section id=\"rejections\"><h2>Refused requests (this process)</h2>"
        "<table><tr><th>reason</th><th>requests</th></tr>";
    for (const auto& row : rejections.rows) {
        html += "<tr><td>" + escapedtext::markup(row[0]) + "</td><td>" + row[1] + "</td></tr>";
    }
    return html + "</table>" + links("rejections", view) + "</section>";
}

}  // namespace

std::string dashboardPage(const DashboardView& view) {
    // Extra query text for the page's own links, prefixed with "&" only when present so an empty
    // linkQuery adds nothing.
    const std::string more = view.linkQuery.empty() ? "" : "&" + view.linkQuery;
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quillmar reports</title>"
        "<style>" +
        std::string(kStyle) +
        "</style></head><body><h1>Quillmar install reports</h1><div class=\"links\">Buckets: "
        "<a href=\"/?bucket=3600" +
        escapedtext::markup(more) + "\">hours</a> · <a href=\"/?bucket=86400" +
        escapedtext::markup(more) +
        "\">days</a> · all install reports as <a href=\"/api/reports?format=csv" +
        escapedtext::markup(more) + "\">CSV</a></div>";
    // The sections are appended in this order, matching the order of the tables in tableNames().
    html += modulesSection(view);
    html += timelineSection(view);
    html += failuresSection(view);
    html += clientsSection(view);
    html += rejectionsSection(view);
    return html + "</body></html>\n";
}

}  // namespace quillmar::reports
