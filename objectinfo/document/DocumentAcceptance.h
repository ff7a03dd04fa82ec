#pragma once
// The install manager's rule for taking a distribution document once it is loaded (and, for the
// signed form, verified). The catalogue tool asks the same question, so both answer it here.
#include <ctime>

#include "objectinfo/document/CDistributeInfo.h"

namespace ObjectInfo {

// Why a loaded document is refused, in the order the manager asks: the expiry first, because a
// replayed old document is refused as a whole whatever it holds.
enum class DocumentRefusal {
    NONE,               // taken
    EXPIRY_UNREADABLE,  // an expireDate that does not read: no expiry at all to a replay
    EXPIRED,            // the expireDate has passed
    NOT_LOADED,         // no record came out of it
    WRONG_GENERATION,   // not a "2.2" document
};

// The verdict at `now` on a document with this header whose loader answered `loadResult` (0 for
// no records). `expiry` receives the expiry moment when the expireDate reads.
DocumentRefusal documentRefusal(const CDistributeInfo& header, int loadResult, std::time_t now,
                                std::time_t& expiry);

}  // namespace ObjectInfo
