#pragma once
// The "expireDate" of a catalogue: ISO 8601, either a calendar date (2027-03-31) or a date and
// time with its zone (2027-03-31T12:00:00Z, 2027-03-31T21:00+09:00). A time without a zone is
// not read: it would mean a different moment on every machine.
#include <ctime>
#include <string>

namespace ObjectInfo {

// The first moment at which a document carrying `text` counts as expired, in seconds since the
// epoch. A date alone lasts the whole of that day in UTC, so the moment is the next midnight
// UTC. False when the text does not read.
bool expiryMomentOf(const std::string& text, std::time_t& moment);

enum class ExpiryState {
    NONE,        // no expireDate element
    VALID,       // not yet expired
    PASSED,      // expired: the document is refused
    UNREADABLE,  // an element whose text does not read: refused like a passed one
};

// The state at `now` of a document whose header has (`present`) an expireDate `text`; `moment`
// receives the expiry when the text reads.
ExpiryState expiryStateOf(bool present, const std::string& text, std::time_t now,
                          std::time_t& moment);

// `moment` written as "YYYY-MM-DDThh:mm:ssZ".
std::string isoUtcText(std::time_t moment);

}  // namespace ObjectInfo
