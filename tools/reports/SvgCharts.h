#pragma once
// Charts drawn by the service as SVG inside the dashboard page: they need no script and no
// library in the browser, and read the same in a screenshot as on screen.
#include <string>
#include <vector>

namespace quillmar::reports {

struct ChartSeries {
    std::string name;
    // "#rrggbb"
    std::string colour;
    // One value per label.
    std::vector<long long> values;
};

// One row per label, the series' bars stacked along it, with the total at its end.
std::string stackedBarChart(const std::vector<std::string>& labels,
                            const std::vector<ChartSeries>& series, int width = 720);

// One column per time label, the series stacked upwards.
std::string stackedColumnChart(const std::vector<std::string>& labels,
                               const std::vector<ChartSeries>& series, int width = 720,
                               int height = 220);

// The series' names with their colours.
std::string chartLegend(const std::vector<ChartSeries>& series);

}  // namespace quillmar::reports
