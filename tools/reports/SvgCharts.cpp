/*
 * Draws stacked bar and column charts as SVG strings, and an HTML legend for them. Both charts
 * scale every value against the largest label total from largestTotal, stack each series' positive
 * values in series order and skip values at or below zero. Labels and series names are escaped as
 * markup; colours are inserted as given.
 */
#include "tools/reports/SvgCharts.h"

#include <algorithm>

#include "common/EscapedText.h"

namespace quillmar::reports {
namespace {

constexpr int kLabelWidth = 220;
constexpr int kRowHeight = 22;
constexpr int kBarHeight = 16;

// The longest label shown whole; longer ones are cut on a character boundary.
std::string shortened(const std::string& label, std::size_t bytes = 34) {
    if (label.size() <= bytes) return label;
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) --cut;
    return label.substr(0, cut) + "…";
}

long long total(const std::vector<ChartSeries>& series, std::size_t index) {
    long long sum = 0;
    // A series with fewer values than there are labels counts as 0 for the missing ones.
    for (const ChartSeries& s : series) sum += index < s.values.size() ? s.values[index] : 0;
    return sum;
}

long long largestTotal(const std::vector<ChartSeries>& series, std::size_t count) {
    // Starts at 1, so all-zero or empty data divides by 1 and not by 0.
    long long largest = 1;
    for (std::size_t i = 0; i < count; ++i) largest = std::max(largest, total(series, i));
    return largest;
}

}  // namespace

std::string stackedBarChart(const std::vector<std::string>& labels,
                            const std::vector<ChartSeries>& series, int width) {
    // With the default width 720 the largest total spans 720 - 220 - 60 = 440 pixels; for example
    // a value of 50 against a largest total of 200 gets a bar 110 wide.
    const int barSpace = width - kLabelWidth - 60;
    const int height = static_cast<int>(labels.size()) * kRowHeight + 4;
    const long long largest = largestTotal(series, labels.size());
    std::string svg = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int y = static_cast<int>(i) * kRowHeight + 2;
        // The label is shortened for display, with the full text kept in its title for hover.
        svg += "<text x=\"" + std::to_string(kLabelWidth - 6) + "\" y=\"" +
               std::to_string(y + kBarHeight - 3) + "\" text-anchor=\"end\">" +
               escapedtext::markup(shortened(labels[i])) + "<title>" +
               escapedtext::markup(labels[i]) + "</title></text>";
        double x = kLabelWidth;
        for (const ChartSeries& s : series) {
            const long long value = i < s.values.size() ? s.values[i] : 0;
            if (value <= 0) continue;
            const double w = static_cast<double>(value) * barSpace / static_cast<double>(largest);
            // A bar is drawn at least 1 pixel wide so that it stays visible, but x advances by the
            // true width, so the bars after it keep their scale.
            svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                   "\" width=\"" + std::to_string(std::max(w, 1.0)) + "\" height=\"" +
                   std::to_string(kBarHeight) + "\" fill=\"" + s.colour + "\"><title>" +
                   escapedtext::markup(s.name) + ": " + std::to_string(value) + "</title></rect>";
            x += w;
        }
        svg += "<text x=\"" + std::to_string(x + 4) + "\" y=\"" +
               std::to_string(y + kBarHeight - 3) + "\">" + std::to_string(total(series, i)) +
               "</text>";
    }
    return svg + "</svg>";
}

std::string stackedColumnChart(const std::vector<std::string>& labels,
                               const std::vector<ChartSeries>& series, int width, int height) {
    const int axis = 40;
    // The 30 pixels under the axis line hold the labels: with height 220 the axis sits at 190.
    const int plotHeight = height - 30;
    // At least one column, so an empty label list does not divide by zero.
    const int columns = std::max<int>(1, static_cast<int>(labels.size()));
    const double slot = static_cast<double>(width - axis - 10) / columns;
    // Example: 10 labels at width 720 give slots of 67 pixels and columns 46.9 wide; the width
    // always stays between 2 and 60.
    const double columnWidth = std::max(2.0, std::min(60.0, slot * 0.7));
    const long long largest = largestTotal(series, labels.size());
    std::string svg = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">";
    svg += "<line x1=\"" + std::to_string(axis) + "\" y1=\"" + std::to_string(plotHeight) +
           "\" x2=\"" + std::to_string(width - 5) + "\" y2=\"" + std::to_string(plotHeight) +
           "\" stroke=\"#888\"/>";
    svg += "<text x=\"" + std::to_string(axis - 4) + "\" y=\"12\" text-anchor=\"end\">" +
           std::to_string(largest) + "</text>";
    // Every label when they fit, else about eight of them.
    const std::size_t labelEvery = std::max<std::size_t>(1, labels.size() / 8);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const double x = axis + slot * static_cast<double>(i) + (slot - columnWidth) / 2;
        double top = plotHeight;
        for (const ChartSeries& s : series) {
            const long long value = i < s.values.size() ? s.values[i] : 0;
            if (value <= 0) continue;
            // Scaled to plotHeight - 16, so with height 220 the largest total rises to y 16, clear
            // of the maximum printed at y 12.
            const double h =
                static_cast<double>(value) * (plotHeight - 16) / static_cast<double>(largest);
            top -= h;
            svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(top) +
                   "\" width=\"" + std::to_string(columnWidth) + "\" height=\"" +
                   std::to_string(std::max(h, 1.0)) + "\" fill=\"" + s.colour + "\"><title>" +
                   escapedtext::markup(labels[i] + " " + s.name) + ": " + std::to_string(value) +
                   "</title></rect>";
        }
        // Example: 20 labels give labelEvery 2, so labels 0, 2, 4, ... are written; with 15 labels
        // or fewer every one is.
        if (i % labelEvery == 0) {
            svg += "<text x=\"" + std::to_string(x + columnWidth / 2) + "\" y=\"" +
                   std::to_string(height - 10) + "\" text-anchor=\"middle\">" +
                   escapedtext::markup(labels[i]) + "</text>";
        }
    }
    return svg + "</svg>";
}

std::string chartLegend(const std::vector<ChartSeries>& series) {
    std::string html = "<div class=\"legend\">";
    for (const ChartSeries& s : series) {
        html += "<span><i style=\"background:" + s.colour + "\"></i>" +
                escapedtext::markup(s.name) + "</span>";
    }
    return html + "</div>";
}

}  // namespace quillmar::reports
