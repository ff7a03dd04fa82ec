#pragma once
// A record of a version "2.1" document: adds the browser conditions and the signature-check
// policy.
#include "objectinfo/records/CObjectInfoV20.h"

namespace ObjectInfo {

class CObjectInfoV21 : public CObjectInfoV20 {
public:
    std::string GetBrowserVersion() const { return m_browserVersion; }
    void SetBrowserVersion(std::string browserVersion) {
        m_browserVersion = std::move(browserVersion);
    }

    // Browsers the object is for, separated by "|".
    std::string GetBrowserType() const { return m_browserType; }
    void SetBrowserType(std::string browserType) { m_browserType = std::move(browserType); }
    // Fills types with the non-empty "|"-separated pieces of the browser type; returns "".
    std::string GetBrowserTypes(std::vector<std::string>& types);

    std::string GetVerifyModeText() const { return m_verifyMode; }
    void SetVerifyMode(std::string verifyMode) { m_verifyMode = std::move(verifyMode); }
    // The policy of the verify mode word; anything but the three exact words is MODE_MUST.
    int GetVerifyMode() const { return GetPolicyMode(m_verifyMode); }

private:
    std::string m_browserVersion;
    std::string m_browserType;
    std::string m_verifyMode;
};

}  // namespace ObjectInfo
