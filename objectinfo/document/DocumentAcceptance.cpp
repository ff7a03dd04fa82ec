/*
 * Decides whether a loaded document is accepted by checking its expiry before its load result and
 * generation, so an expired or unreadable date refuses even a document that loaded.
 */
#include "objectinfo/document/DocumentAcceptance.h"

#include "objectinfo/document/ExpireDate.h"

namespace ObjectInfo {

DocumentRefusal documentRefusal(const CDistributeInfo& header, int loadResult, std::time_t now,
                                std::time_t& expiry) {
    switch (expiryStateOf(header.HasExpireDate(), header.GetExpireDate(), now, expiry)) {
        case ExpiryState::UNREADABLE:
            return DocumentRefusal::EXPIRY_UNREADABLE;
        case ExpiryState::PASSED:
            return DocumentRefusal::EXPIRED;
        default:
            break;
    }
    // Both a missing expiry and a valid one fall through to this check.
    if (loadResult == 0) return DocumentRefusal::NOT_LOADED;
    if (header.GetVersion() != CDistributeInfo::VERSION_22)
        return DocumentRefusal::WRONG_GENERATION;
    return DocumentRefusal::NONE;
}

}  // namespace ObjectInfo
