#include "objectinfo/records/CObjectInfoV21.h"

#include "common/CStringUtil.h"

namespace ObjectInfo {

std::string CObjectInfoV21::GetBrowserTypes(std::vector<std::string>& types) {
    types.clear();
    CStringUtil::StringToken(m_browserType, '|', types);
    // A type without "|" comes back whole, even when it is empty; an empty type names no
    // browser.
    if (types.size() == 1 && types.front().empty()) types.clear();
    return "";
}

}  // namespace ObjectInfo
