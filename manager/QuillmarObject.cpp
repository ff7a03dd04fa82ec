// The manager's construction, the page's configuration keys and the small system queries.
#include "manager/QuillmarObject.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/CStringUtil.h"
#include "common/Trace.h"
#include "common/Uri.h"
#include "common/Url.h"
#include "common/urlutil.h"
#include "manager/COpensslHelper.h"
#include "objectinfo/judge/Judge.h"
#include "platform/mac/PrivilegeInstall.h"
#include "platform/mac/quillmarutil.h"
#include "npapi/npapi.h"

using ObjectInfo::CObjectInfo;

namespace {

// Splits a comma-separated list of names, trimming each and dropping empty ones.
std::vector<std::string> splitNames(const std::string& text) {
    std::vector<std::string> pieces;
    quillmarutil::tokenize(pieces, text, ",", true, true);
    std::vector<std::string> names;
    for (const std::string& piece : pieces) {
        if (!piece.empty()) names.push_back(piece);
    }
    return names;
}

}  // namespace

QuillmarObject::QuillmarObject(NPP npp, const InstanceLife* life)
    : m_npp(npp),
      m_life(life),
      m_privilegeInstall(nullptr),
      m_judge(nullptr),
      m_status(STATUS_IDLE),
      m_currentIndex(0),
      m_currentStage(0),
      m_totalStage(0),
      m_downloadTotal(0),
      m_downloadedBytes(0),
      m_lastProgressBytes(0),
      m_axinfoLoaded(false),
      m_browserInfoSet(false),
      m_privilegeFailed(false),
      m_jsCall(m_npp, life),
      m_updated(false),
      m_runInFlight(false),
      m_selectionForNextRun(false),
      m_lastRequestFailed(false),
      m_lastRequestWasPackage(false) {
    m_privilegeInstall = PrivilegeInstall::getPrivilegeInstall();
}

QuillmarObject::~QuillmarObject() {
    m_installObjects.clear();
    CObjectInfo::Release(m_objects);
    delete m_judge;
    if (m_privilegeInstall != nullptr) {
        // A run cut short by the page going away must not leave administrator rights behind.
        m_privilegeInstall->dropPrivilege();
        delete m_privilegeInstall;
    }
}

int QuillmarObject::SetConfigure(const std::string& key, const std::string& value) {
    trace("#####SetConfigure\n");
    trace(" key:%s value:%s\n", key.c_str(), value.substr(0, 37).c_str());

    if (key == "axinfo") {
        if (refusedInsidePageCallback("SetConfigure axinfo")) return -1;
        if (refusedDuringRun(key)) return -1;
        if (!m_browserInfoSet) {
            trace("[A] Don't know the browser version and name. So can't process axinfo !!!\n");
            return -1;
        }
        std::string document;
        COpensslHelper openssl;
        int code = openssl.VerifyPkcs7(value, document);
        if (code != 0) return code;
        trace("xml:%s\n", document.c_str());
        return processVerifiedAxInfo(document);
    }
    if (key == "axinfourl") {
        m_axinfoUrl = value;
        return 0;
    }
    if (key == "installlogsendurl") {
        if (!isLogServerAddress(key, value)) return -1;
        m_installLogSendUrl = value;
        return 0;
    }
    if (key == "clientinfosendurl") {
        if (!isLogServerAddress(key, value)) return -1;
        m_clientInfoSendUrl = value;
        return 0;
    }
    if (key == "browser") {
        size_t slash = value.find('/');
        if (slash == std::string::npos) {
            trace("[A] wrong format browser info\n %s", value.c_str());
            return -1;
        }
        m_browserName = value.substr(0, slash);
        m_browserVersion = value.substr(slash + 1);
        Judge* judge = new Judge(quillmarutil::getOSName(), quillmarutil::getOSVersion(),
                                 m_browserName, m_browserVersion);
        delete m_judge;
        m_judge = judge;
        m_browserInfoSet = true;
        return 0;
    }
    if (key == "selectobject") {
        m_selectObject = value;
        if (m_runInFlight) {
            // The run under way keeps its install list, so that every download stays bound to
            // the object it was requested for; the page's new choice is the next run's list.
            m_selectionForNextRun = true;
            trace("selectobject kept for the next install run: %s\n", value.c_str());
            return 0;
        }
        selectObject();
        return 0;
    }
    if (key == "domain") {
        if (!isPageAddress(value)) return -1;
        // Kept as a browser reads it: a space or line break around the address would otherwise
        // end up in every relative download address.
        m_domain = urlutil::browserCleaned(value);
        return 0;
    }
    if (key == "forceinstall") {
        m_forceInstall = splitNames(value);
        return 0;
    }
    return 0;
}

bool QuillmarObject::refusedInsidePageCallback(const char* what) {
    if (!m_jsCall.isCallingPage()) return false;
    // The callback belongs to a catalogue being read or a run being started or carried out; a
    // second one begun inside it would be judged, listed or installed with half of the first.
    trace("[A] %s inside a page callback of the plug-in; refused\n", what);
    return true;
}

void QuillmarObject::resumeAfterBrowserCall() const {
    if (m_life != nullptr) m_life->resumeAfterBrowserCall();
}

bool QuillmarObject::refusedDuringRun(const std::string& key) {
    if (!m_runInFlight) return false;
    // The run works through the install list and each object's policy one request at a time;
    // a new catalogue now would install the package in flight under another object's name and
    // policy.
    trace("[A] SetConfigure %s while an install run is in flight; refused\n", key.c_str());
    return true;
}

bool QuillmarObject::isLogServerAddress(const std::string& key, const std::string& value) {
    // The browser resolves a log server's address against the page, as it resolves any other:
    // "", a path, a query or "//host/..." reach the page's own site. Only another scheme is
    // refused: a file:// address would have the browser read local files into the reports, a
    // javascript: one would run script in the page.
    if (!urlutil::hasOtherScheme(value)) return true;
    trace("[A] SetConfigure %s refused: a scheme other than http or https: %s\n", key.c_str(),
          value.c_str());
    return false;
}

bool QuillmarObject::isPageAddress(const std::string& value) {
    const std::string address = urlutil::browserCleaned(value);
    if (address.empty()) return true;
    const Uri parts = Uri::parse(address);
    // "example.com:8080" reads to a browser as a scheme, but as the page's address it is a host
    // and a port, as "example.com" is a host.
    const bool hostAndPort =
        parts.m_protocol.empty() && !parts.m_port.empty() && parts.hasValidHost();
    if (urlutil::hasOtherScheme(address) && !hostAndPort) {
        trace("[A] SetConfigure domain refused: not an http or https address: %s\n", value.c_str());
        return false;
    }
    // Relative download addresses are put after this host: one that no browser would connect
    // to could be matched against the allowed domains as one host and fetched from another.
    if (!parts.hasValidHost()) {
        trace("[A] domain is not an address, refused: %s\n", value.c_str());
        return false;
    }
    return true;
}

void QuillmarObject::SetDefaultDomain(std::string domain) {
    trace("domain:%s\n", domain.c_str());
    std::vector<std::string> allowed = m_distributeInfo.GetAllowDomains();
    if (allowed.empty()) {
        m_defaultDomain = "";
        return;
    }
    std::string protocol, host, port, path;
    Util::Path::Url::ParseUrl(domain, protocol, host, port, path);
    if (protocol == "://") protocol = "http://";
    if (!port.empty() && port != "80") host += ":" + port;
    trace("server:%s\n", host.c_str());
    std::string matched;
    CStringUtil::IsAllowDomains(allowed, host, matched);
    m_defaultDomain = Util::Path::Url::RemoveLastSlash(protocol + matched);
    trace("defaultDomain:%s\n", m_defaultDomain.c_str());
}

std::string QuillmarObject::GetOSInfo() {
    return quillmarutil::getOSInfo();
}

int QuillmarObject::getOsCode() {
    return std::atoi(quillmarutil::getOSVersion().c_str()) + 1000;
}

float QuillmarObject::getPlatformMinor() {
    std::vector<std::string> pieces;
    quillmarutil::tokenize(pieces, quillmarutil::getOSVersion(), ".", false, false);
    const char* minor = pieces.size() >= 2 ? pieces[1].c_str() : "0";
    return static_cast<float>(std::atof(minor));
}

bool QuillmarObject::isOldOpera() {
    const char* agent = NPN_UserAgent(m_npp);
    std::string userAgent = CStringUtil::ToLower(agent != nullptr ? agent : "");
    if (userAgent.find("opera") == std::string::npos) return false;
    const std::string marker = "version/";
    size_t pos = userAgent.rfind(marker);
    std::string version =
        pos == std::string::npos ? userAgent : userAgent.substr(pos + marker.size());
    return std::atof(version.c_str()) <= 12.16;
}

void QuillmarObject::Log(const std::string& url) {
    trace("Log:%s\n", url.c_str());
    Download(url);
}

void QuillmarObject::Download(const std::string& url) {
    const int requestStatus = m_status;
    const bool previousFailed = m_lastRequestFailed;
    const bool previousWasPackage = m_lastRequestWasPackage;
    m_lastRequestWasPackage = packageInFlight(requestStatus);
    resumeAfterBrowserCall();
    NPError error = NPN_GetURLNotify(m_npp, url.c_str(), nullptr, &m_notifyData);
    resumeAfterBrowserCall();
    if (error == NPERR_NO_ERROR) return;
    trace("[A] browser refused the request (%d): %s\n", error, url.c_str());
    // A refused request never completes: the run's road says whether it counts as a failed
    // one or the browser is refusing everything.
    RunState state = runState(RequestOutcome::REFUSED_AT_ONCE);
    state.status = requestStatus;
    state.previousFailed = previousFailed;
    state.previousWasPackage = previousWasPackage;
    takeStep(nextStep(state), url, "");
}

CObjectInfo* QuillmarObject::getCurrentObjectInfo() {
    if (m_currentIndex < 0 || m_currentIndex >= static_cast<int>(m_installObjects.size())) {
        return nullptr;
    }
    return m_installObjects[m_currentIndex];
}

const char* QuillmarObject::getPluginStateMessage(PluginStatus status) {
    switch (status) {
        case PS_SUCCESS:
            return "success";
        case PS_DOWNLOAD:
            return "download";
        case PS_DOWNLOAD_FAIL:
            return "download_fail";
        case PS_READY:
            return "ready";
        case PS_WORKING:
            return "working";
        case PS_FAIL:
            return "fail";
    }
    return "";
}
