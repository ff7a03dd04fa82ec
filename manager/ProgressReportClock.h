#pragma once
// The time of the last download-progress report, one value for the whole process: every
// plug-in instance shares the once-a-second limit. The clock can be replaced so that the
// throttle can be exercised without waiting for real seconds.
#include <ctime>

namespace ProgressReportClock {

using Source = std::time_t (*)();

std::time_t now();
// True when a report was recorded and it lies less than one second before `now`.
bool reportedWithinASecond(std::time_t now);
void recordReport(std::time_t now);

// For tests: a replacement clock (nullptr restores the real one), and forgetting the last report.
void setSource(Source source);
void forgetLastReport();

}  // namespace ProgressReportClock
