#pragma once
// A manager under test: a recording fake browser with a fake page (the QM_* callbacks,
// "confirm" and "pluginInfo2JSON"), a fake privileged installer, and catalogues written as
// plain XML files for processAxInfos.
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "manager/QuillmarObject.h"
#include "platform/mac/PrivilegeInstall.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/CatalogueXml.h"
#include "tests/support/TempDir.h"

// Reaches the manager's private state for checks and for injecting test doubles.
class QuillmarObjectTestAccess {
public:
    static void replacePrivilegeInstall(QuillmarObject& manager, PrivilegeInstall* install) {
        delete manager.m_privilegeInstall;
        manager.m_privilegeInstall = install;
    }
    static int status(const QuillmarObject& manager) { return manager.m_status; }
    static const std::string& browserName(const QuillmarObject& m) { return m.m_browserName; }
    static const std::string& browserVersion(const QuillmarObject& m) { return m.m_browserVersion; }
    static const std::vector<std::string>& forceInstall(const QuillmarObject& m) {
        return m.m_forceInstall;
    }
    static const std::string& defaultDomain(const QuillmarObject& m) { return m.m_defaultDomain; }
    static const std::string& domain(const QuillmarObject& m) { return m.m_domain; }
    static const std::string& clientInfoSendUrl(const QuillmarObject& m) {
        return m.m_clientInfoSendUrl;
    }
    static const std::string& installLogSendUrl(const QuillmarObject& m) {
        return m.m_installLogSendUrl;
    }
    static const std::string& clientSeq(const QuillmarObject& m) { return m.m_clientSeq; }
    static void setClientSeq(QuillmarObject& m, const std::string& seq) { m.m_clientSeq = seq; }
    static bool updated(const QuillmarObject& m) { return m.m_updated; }
    static int currentStage(const QuillmarObject& m) { return m.m_currentStage; }
    static int totalStage(const QuillmarObject& m) { return m.m_totalStage; }
    static std::vector<ObjectInfo::CObjectInfo*> objects(const QuillmarObject& m) {
        return m.m_objects;
    }
    static std::vector<ObjectInfo::CObjectInfo*> installObjects(const QuillmarObject& m) {
        return m.m_installObjects;
    }
    static void setStatus(QuillmarObject& m, int status) { m.m_status = status; }
    static void setCurrentIndex(QuillmarObject& m, int index) { m.m_currentIndex = index; }
};

class FakePrivilegeInstall : public PrivilegeInstall {
public:
    int acquireResult = 0;
    int installResult = 0;
    std::string installOutput;
    std::vector<std::string> calls;

    int acquirePrivilege() override {
        calls.push_back("acquire");
        return acquireResult;
    }
    int installWithPrivilege(const std::string& file, const std::string& options) override {
        calls.push_back("install " + file + " [" + options + "]");
        m_installLog = installOutput;
        return installResult;
    }
    int dropPrivilege() override {
        calls.push_back("drop");
        return 0;
    }
    int installWithPrivilegeDaemon(const std::string& file, const std::string& options) override {
        calls.push_back("daemon " + file + " [" + options + "]");
        m_installLog = installOutput;
        return installResult;
    }
};

// Catalogues are written by the shared test helper; an object element is a CatalogueEntry.
using quillmar::testing::CatalogueEntry;
using quillmar::testing::catalogueXml;

// A JSON plug-in list entry as the page's "pluginInfo2JSON" would give it.
std::string pluginJson(const std::string& mimeType, const std::string& version);

// An install report request read back: "<code>:<message>" with the message decoded from its
// URL and base64 encodings; "" for a URL that is not an install report.
std::string decodeInstallReport(const std::string& url);

// A temporary file holding `content`, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& content) : m_path(m_dir.write("file", content)) {}
    const std::string& path() const { return m_path; }

private:
    quillmar::testing::TempDir m_dir;
    std::string m_path;
};

class ManagerHarness {
public:
    ManagerHarness();
    ~ManagerHarness();

    FakeBrowser browser;
    NPP_t instance{};
    std::string userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) Safari/537.36";
    NPError urlNotifyResult = NPERR_NO_ERROR;
    // Requests whose address contains this text are refused as well ("" refuses none).
    std::string refusedAddressPart;
    std::string pluginList = "[]";
    bool confirmAnswer = false;
    int reloads = 0;

    std::unique_ptr<QuillmarObject> manager;
    FakePrivilegeInstall* installer = nullptr;  // owned by the manager

    // "browser" configured, then the catalogue processed.
    void load(const std::vector<CatalogueEntry>& objects, const std::string& select = "",
              const std::vector<std::string>* hashes = nullptr);
    void processXml(const std::string& xml);

    // Page callbacks, confirmations and requests in the order they happened, as
    // "QM_setInstallMessage Downloading...", "QM_setInstallProgress 100", "confirm <text>",
    // "clientinfo", "report <code>:<message>", "request <url>" (any other request).
    std::vector<std::string> events() const;
    std::vector<std::string> requests() const;
    std::string lastRequest() const;
    void clearEvents() { browser.calls.clear(); }

    // Completes the last request as the browser's stream side would.
    void complete(bool success, const std::string& file = "");
    // Configures the two report addresses and loads the objects.
    void prepareRun(const std::vector<CatalogueEntry>& objects, const std::string& select = "",
                    const std::vector<std::string>* hashes = nullptr);
    // The install reports sent so far, decoded.
    std::vector<std::string> reports() const;

private:
    static NPError getURLNotify(NPP, const char* url, const char*, void*);
    static const char* agent(NPP);
    static void reloadPlugins(NPBool);
    static ManagerHarness* s_active;
};
