#include "tests/e2e/InstallScenario.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "manager/COpensslHelper.h"
#include "quillmar_config.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;
using quillmar::testing::ChildProcess;
using quillmar::testing::ProcessResult;

namespace e2e {
namespace {

const char kPagePrefix[] = "PAGE ";

ProcessResult run(const std::vector<std::string>& argv) {
    ChildProcess child;
    if (!child.start(argv)) throw std::runtime_error("cannot start " + argv[0]);
    ProcessResult result = child.wait(std::chrono::seconds(60));
    if (result.exitCode != 0) {
        throw std::runtime_error(argv[0] + " failed: " + result.out + result.err);
    }
    return result;
}

std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + xmlEscape(text) + "</" + name + ">";
}

// A JavaScript string literal.
std::string jsString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

std::string infoPlist(const BundleSpec& bundle) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>\n"
           "<key>CFBundleExecutable</key><string>" +
           bundle.bundleName +
           "</string>\n"
           "<key>CFBundleName</key><string>" +
           bundle.bundleName +
           "</string>\n"
           "<key>CFBundleShortVersionString</key><string>" +
           bundle.version +
           "</string>\n"
           "<key>WebPluginName</key><string>" +
           bundle.bundleName +
           "</string>\n"
           "<key>WebPluginDescription</key><string>test module</string>\n"
           "<key>WebPluginMIMETypes</key><dict><key>" +
           bundle.mimeType +
           "</key><dict><key>WebPluginTypeDescription</key><string>test</string></dict>"
           "</dict>\n</dict></plist>\n";
}

std::string pluginsDir() {
    return std::string(QUILLMAR_SYSTEM_ROOT) + "/Library/Internet Plug-Ins";
}

// The page: every callback writes one line; the plug-in list comes from navigator.plugins.
std::string pageScript(const std::string& siteBase, const std::string& axinfo,
                       const PageOptions& options) {
    std::string page = R"JS(
function log(text) { console.log("PAGE " + text); }
function QM_setInstallList(list) { log("QM_setInstallList " + list); }
function QM_setInstallMessage(message) { log("QM_setInstallMessage " + message); }
function QM_setInstallStage(stage) { log("QM_setInstallStage " + stage); }
function QM_setInstallProgress(percent) { log("QM_setInstallProgress " + percent); }
function QM_complete() { log("QM_complete"); }
function QM_updated() { log("QM_updated"); }
function pluginInfo2JSON() {
  var list = [];
  for (var i = 0; i < navigator.plugins.length; i++) {
    var plugin = navigator.plugins[i];
    var types = [];
    for (var j = 0; j < plugin.length; j++) types.push(plugin[j].type);
    list.push({name: plugin.name, filename: plugin.filename, description: plugin.description,
               version: plugin.version, mimetypes: types});
  }
  return JSON.stringify(list);
}
var qm = document.embed("application/x-quillmar20-plugin");
)JS";
    auto configure = [&](const std::string& key, const std::string& value) {
        page += "log(\"SetConfigure " + key + " \" + qm.SetConfigure(" + jsString(key) + ", " +
                jsString(value) + "));\n";
    };
    configure("browser", options.browser);
    configure("domain", siteBase + "/index.html");
    configure("clientinfosendurl", siteBase + "/clientinfo");
    configure("installlogsendurl", siteBase + "/installlog");
    configure("selectobject", options.selectObject);
    if (!options.forceInstall.empty()) configure("forceinstall", options.forceInstall);
    configure("axinfo", axinfo);
    page += "log(\"GetUninstalledCnt \" + qm.GetUninstalledCnt(-1));\n";
    page += "log(\"GetAxInfo \" + JSON.stringify(JSON.parse(qm.GetAxInfo())));\n";
    page += options.script + "\n";
    if (options.show) page += "log(\"Show \" + qm.Show());\n";
    return page;
}

}  // namespace

std::vector<int> PageRun::progress() const {
    std::vector<int> out;
    for (const std::string& line : page) {
        if (line.rfind("QM_setInstallProgress ", 0) == 0) out.push_back(std::stoi(line.substr(22)));
    }
    return out;
}

std::vector<std::string> PageRun::pageWithoutProgress() const {
    std::vector<std::string> out;
    for (const std::string& line : page) {
        if (line.rfind("QM_setInstallProgress ", 0) == 0) continue;
        out.push_back(line);
    }
    return out;
}

InstallScenario::InstallScenario() {
    quillmar::site::SiteOptions options;
    options.root = m_dir.file("site");
    fs::create_directories(options.root);
    m_site = std::make_unique<quillmar::site::SiteServer>(options);
    if (m_site->start() <= 0) throw std::runtime_error("quillmar-site did not start");
}

InstallScenario::~InstallScenario() {
    m_site->stop();
    std::error_code ignored;
    for (const std::string& bundle : m_bundles) {
        fs::remove_all(pluginsDir() + "/" + bundle + ".plugin", ignored);
    }
}

bool InstallScenario::bundleInstalled(const std::string& bundleName) {
    return fs::exists(pluginsDir() + "/" + bundleName + ".plugin/Contents/Info.plist");
}

std::string InstallScenario::addPluginPackage(const std::string& fileName,
                                              const BundleSpec& bundle) {
    // A bundle left behind by an earlier, interrupted run would make the object look installed.
    if (std::find(m_bundles.begin(), m_bundles.end(), bundle.bundleName) == m_bundles.end()) {
        m_bundles.push_back(bundle.bundleName);
        fs::remove_all(pluginsDir() + "/" + bundle.bundleName + ".plugin");
    }
    const std::string stage = "stage-" + fileName;
    const std::string contents =
        stage + "/Library/Internet Plug-Ins/" + bundle.bundleName + ".plugin/Contents/";
    m_dir.write(contents + "Info.plist", infoPlist(bundle));
    m_dir.write(contents + "MacOS/" + bundle.bundleName, "not a real module\n");
    const std::string package = m_dir.file("site/" + fileName);
    run({"/usr/bin/tar", "-C", m_dir.file(stage), "-cf", package, "Library"});
    COpensslHelper openssl;
    return openssl.HashFile("SHA1", package);
}

std::string InstallScenario::addBrokenPackage(const std::string& fileName) {
    m_dir.write("site/" + fileName, "this is not an archive\n");
    COpensslHelper openssl;
    return openssl.HashFile("SHA1", m_dir.file("site/" + fileName));
}

std::string InstallScenario::addDiskImage(const std::string& fileName,
                                          const std::string& packageFile) {
    const std::string content = m_dir.file("image-" + fileName);
    fs::create_directories(content);
    fs::rename(m_dir.file("site/" + packageFile), content + "/" + packageFile);
    const std::string image = m_dir.file("site/" + fileName);
    run({"/usr/bin/mksquashfs", content, image, "-noappend", "-quiet", "-no-progress"});
    COpensslHelper openssl;
    return openssl.HashFile("SHA1", image);
}

void InstallScenario::addSiteFile(const std::string& fileName, const std::string& content) {
    m_dir.write("site/" + fileName, content);
}

std::string InstallScenario::absolute(const std::string& url) const {
    return url.empty() || url.find("://") != std::string::npos ? url : m_site->url(url);
}

std::string InstallScenario::signedCatalogue(const std::vector<ObjectSpec>& objects,
                                             const std::vector<std::string>* hashes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MacPluginInstallInfo>\n";
    xml += element("version", "2.2") + element("allowDomains", "127.0.0.1") +
           element("createDate", "2026-12-12") + "\n";
    if (hashes != nullptr) {
        xml += "<hashes>";
        for (const std::string& hash : *hashes) xml += element("hash", hash);
        xml += "</hashes>\n";
    }
    for (const ObjectSpec& o : objects) {
        xml += "<object>" + element("objectMIMEType", o.mimeType) + element("objectName", o.name) +
               element("displayName", o.displayName.empty() ? o.name : o.displayName) +
               element("description", "e2e object " + o.name) +
               element("downloadURL", absolute(o.downloadUrl)) +
               element("backupURL", absolute(o.backupUrl)) + element("objectVersion", o.version) +
               element("platformMajor", "-1") + element("platformMinor", "-1") +
               element("systemType", "-1") + element("browserType", "-1") +
               element("browserVersion", "-1") + element("hashCheck", o.hashCheck) +
               element("signVerify", o.signVerify) + element("objectHash", o.objectHash) +
               "</object>\n";
    }
    xml += "</MacPluginInstallInfo>\n";
    const std::string catalogue = m_dir.write("catalogue.xml", xml);
    const std::string pki = QUILLMAR_E2E_PKI_DIR;
    return run({QUILLMAR_SIGN_PROGRAM, "sign", "--key", pki + "/signer-key.pem", "--cert",
                pki + "/signer-cert.pem", catalogue})
        .out;
}

PageRun InstallScenario::runPage(const std::string& axinfo, const PageOptions& options) {
    quillmar::testing::HostRun hostRun;
    hostRun.page = pageScript(m_site->baseUrl(), axinfo, options);
    hostRun.arguments = options.hostArguments;
    hostRun.environment = options.environment;
    // Downloads and mount points go to the scenario's folder, not the machine's /var/tmp.
    if (hostRun.environment.count("TMPDIR") == 0) {
        hostRun.environment["TMPDIR"] = m_dir.file("tmp");
        fs::create_directories(m_dir.file("tmp"));
    }
    hostRun.timeoutSeconds = 120;
    PageRun result;
    result.process = quillmar::testing::runHost(hostRun);
    for (const std::string& line :
         quillmar::testing::linesStartingWith(result.process.out, kPagePrefix)) {
        result.page.push_back(line.substr(sizeof kPagePrefix - 1));
    }
    return result;
}

std::vector<Report> InstallScenario::reports() const {
    std::vector<Report> out;
    Json::Reader reader;
    for (const std::string& line : m_site->reports()) {
        Json::Value value;
        if (!reader.parse(line, value)) continue;
        Report report;
        report.kind = value["report"].asString();
        for (const std::string& name : value["fields"].getMemberNames()) {
            const Json::Value& field = value["fields"][name];
            report.fields[name] = field.isString() ? field.asString() : field.toStyledString();
        }
        if (value["message"].isString()) report.message = value["message"].asString();
        out.push_back(report);
    }
    return out;
}

std::vector<std::string> InstallScenario::installReports() const {
    std::vector<std::string> out;
    for (const Report& report : reports()) {
        if (report.kind == "installlog") {
            out.push_back(report.fields.at("resultCode") + ":" + report.message);
        }
    }
    return out;
}

}  // namespace e2e
