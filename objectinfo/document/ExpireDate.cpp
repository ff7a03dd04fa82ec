/*
 * Parses an ISO 8601 style expiry text into a UTC moment and compares it with the current time,
 * using its own calendar arithmetic instead of the C library's time zone. A date alone means the
 * end of that day in UTC; a full time needs an explicit Z or a numeric offset. expiryStateOf
 * combines presence, readability and that comparison, and isoUtcText formats a moment back into
 * the same form.
 */
#include "objectinfo/document/ExpireDate.h"

#include <cstdint>

namespace ObjectInfo {
namespace {

// Reads exactly `count` digits at `pos`, moving past them.
bool readDigits(const std::string& text, size_t& pos, int count, int& value) {
    // Also refuses a text too short to hold all count digits, so a lone "5" never reads as a
    // two-digit month.
    if (pos + count > text.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool expect(const std::string& text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must already be 1..12; expiryMomentOf checks this before calling, which keeps the
    // kDays index in range.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date (proleptic Gregorian), without the C library's time zone.
int64_t daysFromEpoch(int year, int month, int day) {
    // Counts years from March, so February and its leap day fall at the end of the year and
    // dayOfYear needs no leap correction; for a January or February date, y is year - 1.
    const int64_t y = month <= 2 ? year - 1 : year;
    // Rounds era towards negative infinity for negative years, where plain division would round
    // towards zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // Maps March to 0 and February to 11: month 3 gives (153*0+2)/5 = 0, and month 4 gives
    // (153*1+2)/5 = 31.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For the first day of 1970: y = 1969, era = 4, yearOfEra = 369, dayOfYear = 306 and dayOfEra
    // = 135080, and 4*146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool expiryMomentOf(const std::string& text, std::time_t& moment) {
    size_t pos = 0;
    int year, month, day;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') ||
        !readDigits(text, pos, 2, month) || !expect(text, pos, '-') ||
        !readDigits(text, pos, 2, day)) {
        return false;
    }
    // Checked before daysInMonth so that its table index stays in range; day 29 of month 2 passes
    // only in leap years.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
    const int64_t midnight = daysFromEpoch(year, month, day) * 86400;
    if (pos == text.size()) {
        // A bare date stays valid through the whole named day, because the moment is the following
        // midnight UTC.
        moment = static_cast<std::time_t>(midnight + 86400);
        return true;
    }

    int hour, minute, second = 0;
    if (!expect(text, pos, 'T') || !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') ||
        !readDigits(text, pos, 2, minute)) {
        return false;
    }
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!readDigits(text, pos, 2, second)) return false;
        // A fraction of a second changes nothing a day-long validity cares about.
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            const size_t digits = pos;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
            // A separator must be followed by at least one digit; the digits read are then
            // ignored.
            if (pos == digits) return false;
        }
    }
    // A second of 60 is refused, so leap seconds do not read.
    if (hour > 23 || minute > 59 || second > 59) return false;

    int64_t offset = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int zoneHours, zoneMinutes = 0;
        if (!readDigits(text, pos, 2, zoneHours)) return false;
        // Anything after the zone hours must be two minute digits, with or without a colon:
        // "+0930" and "+09:30" both give 34200 seconds.
        if (pos < text.size()) {
            const bool colon = text[pos] == ':';
            if (colon) ++pos;
            if (!readDigits(text, pos, 2, zoneMinutes)) return false;
        }
        if (zoneHours > 23 || zoneMinutes > 59) return false;
        // Subtracted below, so "T10:00+02:00" gives 08:00 UTC, which is 28800 seconds after
        // midnight.
        offset = sign * (zoneHours * 3600 + zoneMinutes * 60);
    } else {
        return false;
    }
    // Any text left after the zone makes the whole date unreadable.
    if (pos != text.size()) return false;
    moment = static_cast<std::time_t>(midnight + hour * 3600 + minute * 60 + second - offset);
    return true;
}

ExpiryState expiryStateOf(bool present, const std::string& text, std::time_t now,
                          std::time_t& moment) {
    if (!present) return ExpiryState::NONE;
    if (!expiryMomentOf(text, moment)) return ExpiryState::UNREADABLE;
    // At exactly the expiry moment, the document already counts as expired.
    return now >= moment ? ExpiryState::PASSED : ExpiryState::VALID;
}

std::string isoUtcText(std::time_t moment) {
    std::tm parts{};
    // Both failures give "", for example a moment that gmtime_r cannot represent.
    if (gmtime_r(&moment, &parts) == nullptr) return "";
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) return "";
    return text;
}

}  // namespace ObjectInfo
