#pragma once
// The query texts of the two log-server reports, built from plain values so that the exact
// fields, their order and their encodings are fixed in one place, apart from the browser that
// carries them.
#include <string>

// What the client-information report says about the browser and the machine.
struct ClientInfoFields {
    std::string browserName;
    std::string browserVersion;
    std::string osInfo;
    std::string systemType;
    std::string userAddr;
    std::string userSerial;
    int platformMajor = 0;
    float platformMinor = 0;
};

// What one install report says about one object.
struct InstallReportFields {
    std::string clientSeq;
    std::string objectClsid;
    std::string objectName;
    int resultCode = 0;
    // The plain text; the query carries it in base64.
    std::string resultMessage;
};

// "browserInfo=...&browserName=...&browserVersion=...&clientSeq=0&osInfo=...&systemType=..."
// "&userAddr=...&userSerial=...&platformMajor=...&platformMinor=..."
std::string clientInfoQuery(const ClientInfoFields& fields);

// "clientSeq=...&objectCLSID=...&objectName=...&resultCode=...&resultMessage=..."
// "&messageEncoding=UTF-8"
std::string installReportQuery(const InstallReportFields& fields);

// The configured address with the query appended: "?" starts a query, "&" extends one.
std::string reportUrl(const std::string& target, const std::string& query);
