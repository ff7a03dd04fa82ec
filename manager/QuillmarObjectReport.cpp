// The two log-server reports: the client-information report that starts a run and the
// per-object install reports. Both are GET requests the browser performs; their completion is
// the next step of the run, so each sender sets m_status before its request goes out.
#include <cstdio>
#include <string>
#include <utility>

#include "common/Trace.h"
#include "manager/QuillmarObject.h"
#include "manager/ReportQuery.h"
#include "platform/mac/quillmarutil.h"

bool QuillmarObject::sendClientInfo() {
    m_status = STATUS_CLIENT_INFO;

    ClientInfoFields fields;
    fields.browserName = m_browserName;
    fields.browserVersion = m_browserVersion;
    fields.osInfo = quillmarutil::getOSInfo();
    fields.systemType = quillmarutil::getSystemType();
    fields.userAddr = quillmarutil::getIPAddress();
    fields.userSerial = quillmarutil::getSerial();
    fields.platformMajor = getOsCode();
    fields.platformMinor = getPlatformMinor();
    const std::string query = clientInfoQuery(fields);

    trace("######:%s\n", query.c_str());
    Log(reportUrl(m_clientInfoSendUrl, query));
    return false;
}

bool QuillmarObject::sendInstallLog(Status status, std::string clsid, std::string name,
                                    std::string message, int code) {
    m_status = status;

    InstallReportFields fields;
    fields.clientSeq = m_clientSeq;
    fields.objectClsid = std::move(clsid);
    fields.objectName = std::move(name);
    fields.resultCode = code;
    fields.resultMessage = std::move(message);
    const std::string query = installReportQuery(fields);

    trace("%s\n", query.c_str());
    Log(reportUrl(m_installLogSendUrl, query));
    return false;
}
