/*
 * Builds the fake browser side around one manager and reads back what the manager did. The
 * constructor points the browser table's URL, user-agent and plug-in reload entries at static
 * functions and adds the page's "confirm" and "pluginInfo2JSON" before the manager is made. Those
 * static functions reach the harness through s_active, so only one harness may be alive at a time.
 * Every request and page call lands as a string in browser.calls, which requests, events and
 * reports parse in recorded order.
 */
#include "tests/manager/ManagerHarness.h"

#include "manager/COpensslHelper.h"
#include "npapi/NPNFuncs.h"

ManagerHarness* ManagerHarness::s_active = nullptr;

namespace {

const std::string kInvoke = "invoke ";
const std::string kRequest = "geturlnotify ";

// '+' becomes a space and "%XX" becomes the byte with that hex value; a '%' without two characters
// after it is kept, so "a%4" stays as is while "a%41" becomes "aA".
std::string urlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Searches for "&name=", so a field right after '?' is never found, and the +2 skips the '&' and
// '='. For "...&resultCode=7&resultMessage=QQ" the resultCode value is "7", and the last field
// runs to the end of the URL.
std::string field(const std::string& url, const std::string& name) {
    size_t at = url.find("&" + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    size_t end = url.find('&', at);
    return url.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

std::string pluginJson(const std::string& mimeType, const std::string& version) {
    return "{\"name\":\"P\",\"filename\":\"P.plugin\",\"description\":\"\",\"version\":\"" +
           version + "\",\"mimetypes\":[\"" + mimeType + "\"]}";
}

std::string decodeInstallReport(const std::string& url) {
    // The code is kept as sent, while the message is URL-decoded and then base64-decoded.
    if (url.find("&resultCode=") == std::string::npos) return "";
    COpensslHelper openssl;
    return field(url, "resultCode") + ":" +
           openssl.Base64Decode(urlDecode(field(url, "resultMessage")));
}

ManagerHarness::ManagerHarness() {
    // Set first so that any callback the manager makes while it is built reaches this harness.
    s_active = this;
    browser.table.geturlnotify = getURLNotify;
    browser.table.uagent = agent;
    browser.table.reloadplugins = reloadPlugins;
    // The overrides go into the table before it is copied, so the copy carries them.
    copyBrowserFunctions(browser.table);
    // The lambda reads pluginList when it is called, so tests may change the list after
    // construction.
    browser.pageFunctions["pluginInfo2JSON"] = [this](const std::vector<NPVariant>&,
                                                      NPVariant* result) {
        *result = browser.allocatedString(pluginList);
        return true;
    };
    browser.pageFunctions["confirm"] = [this](const std::vector<NPVariant>&, NPVariant* result) {
        BOOLEAN_TO_NPVARIANT(confirmAnswer, *result);
        return true;
    };
    manager = std::make_unique<QuillmarObject>(&instance);
    installer = new FakePrivilegeInstall();
    // The manager's own installer is deleted and the fake takes its place; installer stays a
    // borrowed pointer.
    QuillmarObjectTestAccess::replacePrivilegeInstall(*manager, installer);
}

ManagerHarness::~ManagerHarness() {
    // The manager is destroyed first, while s_active still points here.
    manager.reset();
    s_active = nullptr;
}

void ManagerHarness::load(const std::vector<CatalogueEntry>& objects, const std::string& select,
                          const std::vector<std::string>* hashes) {
    manager->SetConfigure("browser", "safari/6.0.5");
    manager->SetConfigure("selectobject", select);
    processXml(catalogueXml(objects, "127.0.0.1;example.com", hashes));
}

void ManagerHarness::processXml(const std::string& xml) {
    // The file exists only until processAxInfos returns.
    TempFile file(xml);
    manager->processAxInfos(file.path());
}

void ManagerHarness::complete(bool success, const std::string& file) {
    // The completion is matched to the newest request, so complete must follow the request it
    // answers.
    manager->DownloadComplete(lastRequest(), success, file);
}

void ManagerHarness::prepareRun(const std::vector<CatalogueEntry>& objects,
                                const std::string& select, const std::vector<std::string>* hashes) {
    manager->SetConfigure("clientinfosendurl", "http://127.0.0.1/client");
    manager->SetConfigure("installlogsendurl", "http://127.0.0.1/log");
    load(objects, select, hashes);
}

std::vector<std::string> ManagerHarness::reports() const {
    std::vector<std::string> out;
    for (const std::string& url : requests()) {
        std::string report = decodeInstallReport(url);
        if (!report.empty()) out.push_back(report);
    }
    return out;
}

std::vector<std::string> ManagerHarness::events() const {
    std::vector<std::string> out;
    for (const std::string& call : browser.calls) {
        if (call.rfind(kRequest, 0) == 0) {
            const std::string url = call.substr(kRequest.size());
            const std::string report = decodeInstallReport(url);
            // A client information request is recognized before the report test, so it is never
            // listed as a report.
            if (url.find("browserInfo=") != std::string::npos) {
                out.push_back("clientinfo");
            } else if (!report.empty()) {
                out.push_back("report " + report);
            } else {
                out.push_back("request " + url);
            }
        } else if (call.rfind(kInvoke, 0) == 0) {
            std::string rest = call.substr(kInvoke.size());
            // The manager's own plug-in list queries are left out of the events.
            if (rest.rfind("pluginInfo2JSON", 0) == 0) continue;
            // "QM_setInstallMessage string:Downloading..." -> "QM_setInstallMessage Downloading..."
            size_t pos = rest.find(" string:");
            // Keeps the space and drops the 7 characters of "string:", and likewise 4 for "int:",
            // so "QM_setInstallProgress int:100" becomes "QM_setInstallProgress 100"; only the
            // first of each is removed.
            if (pos != std::string::npos) rest.erase(pos + 1, 7);
            pos = rest.find(" int:");
            if (pos != std::string::npos) rest.erase(pos + 1, 4);
            out.push_back(rest);
        }
    }
    return out;
}

std::vector<std::string> ManagerHarness::requests() const {
    std::vector<std::string> out;
    for (const std::string& call : browser.calls) {
        if (call.rfind(kRequest, 0) == 0) out.push_back(call.substr(kRequest.size()));
    }
    return out;
}

std::string ManagerHarness::lastRequest() const {
    std::vector<std::string> all = requests();
    return all.empty() ? "" : all.back();
}

NPError ManagerHarness::getURLNotify(NPP, const char* url, const char*, void*) {
    // Recorded before the outcome is chosen, so refused requests still show up in events.
    s_active->browser.calls.push_back(kRequest + url);
    const std::string& refused = s_active->refusedAddressPart;
    if (!refused.empty() && std::string(url).find(refused) != std::string::npos) {
        return NPERR_GENERIC_ERROR;
    }
    return s_active->urlNotifyResult;
}

const char* ManagerHarness::agent(NPP) {
    return s_active->userAgent.c_str();
}

void ManagerHarness::reloadPlugins(NPBool) {
    ++s_active->reloads;
    // Recorded as an invoke, so events lists it as "reloadplugins".
    s_active->browser.calls.push_back("invoke reloadplugins");
}
