/*
 * Holds one process-wide last-report time and a replaceable clock that falls back to std::time.
 */
#include "manager/ProgressReportClock.h"

namespace ProgressReportClock {
namespace {

Source g_source = nullptr;
bool g_hasLastReport = false;
std::time_t g_lastReport = 0;

}  // namespace

std::time_t now() {
    return g_source != nullptr ? g_source() : std::time(nullptr);
}

bool reportedWithinASecond(std::time_t now) {
    // Times are whole seconds: after a report at 100, a now of 100 is throttled and 101 is not.
    return g_hasLastReport && now - g_lastReport < 1;
}

void recordReport(std::time_t now) {
    g_hasLastReport = true;
    g_lastReport = now;
}

void setSource(Source source) {
    g_source = source;
}

void forgetLastReport() {
    g_hasLastReport = false;
    g_lastReport = 0;
}

}  // namespace ProgressReportClock
