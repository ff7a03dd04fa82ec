/*
 * Builds and runs install scenarios. Plug-in bundles are staged and packed into tar packages or
 * disk images under the scenario's site folder, and catalogues are signed for them. A script page
 * is generated for quillmar-host or for a real browser, and the "PAGE " lines it prints are
 * collected along with the site's reports. The constructor starts the site on that folder. The
 * destructor stops it and removes every bundle named in m_bundles from the system root's plug-in
 * folder. addDiskImage needs its package added first, because it moves that package out of the
 * site folder.
 */
#include "tests/e2e/InstallScenario.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "manager/COpensslHelper.h"
#include "quillmar_config.h"
#include "tests/support/Archives.h"
#include "tests/support/CatalogueXml.h"

namespace fs = std::filesystem;
using quillmar::e2e::jsString;

namespace e2e {
namespace {

// The page's log() puts this before each line; sizeof minus 1 is its 5 characters without the
// terminator, so "PAGE QM_complete" is kept as "QM_complete".
const char kPagePrefix[] = "PAGE ";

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
           "<key>WebPluginDescription</key><string>test module version:" +
           bundle.version +
           "</string>\n"
           "<key>WebPluginMIMETypes</key><dict><key>" +
           bundle.mimeType +
           "</key><dict><key>WebPluginTypeDescription</key><string>test</string></dict>"
           "</dict>\n</dict></plist>\n";
}

// Installs land here, bundleInstalled looks here, and the destructor cleans here.
std::string pluginsDir() {
    return std::string(QUILLMAR_SYSTEM_ROOT) + "/Library/Internet Plug-Ins";
}

// The page: every callback writes one line. The plug-in list is built as a page must build it
// for WebKit: from navigator.mimeTypes[k].enabledPlugin (a plug-in's own MIME type entries are
// not reachable there), with the version read from the description.
std::string pageBody(const std::string& siteBase, const std::string& axinfo,
                     const PageOptions& options) {
    // pluginInfo2JSON groups MIME types by plug-in name, so a plug-in with two types gives one
    // entry whose mimetypes holds both. A missing description gives version "".
    std::string page = R"JS(
function log(text) { console.log("PAGE " + text); }
function QM_setInstallList(list) { log("QM_setInstallList " + list); }
function QM_setInstallMessage(message) { log("QM_setInstallMessage " + message); }
function QM_setInstallStage(stage) { log("QM_setInstallStage " + stage); }
function QM_setInstallProgress(percent) { log("QM_setInstallProgress " + percent); }
function QM_complete() { log("QM_complete"); pageDone(); }
function QM_updated() { log("QM_updated"); }
function pluginInfo2JSON() {
  var byName = {}, list = [];
  for (var k = 0; k < navigator.mimeTypes.length; k++) {
    var type = navigator.mimeTypes[k], plugin = type.enabledPlugin;
    if (!plugin) continue;
    var entry = byName[plugin.name];
    if (!entry) {
      var found = /version:([0-9.,]+)/.exec(plugin.description || "");
      entry = byName[plugin.name] = {name: plugin.name, filename: plugin.filename,
          description: plugin.description, version: found ? found[1] : "", mimetypes: []};
      list.push(entry);
    }
    entry.mimetypes.push(type.type);
  }
  return JSON.stringify(list);
}
)JS";
    // Each call adds a page line that logs what SetConfigure returned, with key and value quoted
    // by jsString.
    auto configure = [&](const std::string& key, const std::string& value) {
        page += "log(\"SetConfigure " + key + " \" + qm.SetConfigure(" + jsString(key) + ", " +
                jsString(value) + "));\n";
    };
    // Without forceinstall, exactly these six SetConfigure lines open the page output, in this
    // order, with axinfo last.
    configure("browser", options.browser);
    configure("domain", siteBase + "/index.html");
    configure("clientinfosendurl", siteBase + "/clientinfo");
    configure("installlogsendurl", siteBase + "/installlog");
    configure("selectobject", options.selectObject);
    // Left out entirely when empty, so ordinary runs never set the key.
    if (!options.forceInstall.empty()) configure("forceinstall", options.forceInstall);
    configure("axinfo", axinfo);
    page += "log(\"GetUninstalledCnt \" + qm.GetUninstalledCnt(-1));\n";
    // Parsing and re-stringifying puts the answer on one normalized JSON line; an answer that is
    // not JSON throws in the page.
    page += "log(\"GetAxInfo \" + JSON.stringify(JSON.parse(qm.GetAxInfo())));\n";
    // The caller's script runs after the questions but before Show, so it can replace callbacks
    // such as QM_setInstallStage before the run starts.
    page += options.script + "\n";
    if (options.show) page += "log(\"Show \" + qm.Show());\n";
    return page;
}

// quillmar-host ends by itself once the page has nothing more to do.
std::string hostPage(const std::string& siteBase, const std::string& axinfo,
                     const PageOptions& options) {
    // pageDone does nothing here because the host ends by itself; document.embed is how the host
    // page obtains the plug-in.
    return "function pageDone() {}\n"
           "var qm = document.embed(\"application/x-quillmar20-plugin\");\n" +
           pageBody(siteBase, axinfo, options);
}

// A real page: the plug-in is an <embed> element, and the page closes its window when the run
// is complete (or, without "Show" or when the run cannot start, once its script has run).
std::string browserPage(const std::string& siteBase, const std::string& axinfo,
                        const PageOptions& options) {
    // The closing flag schedules window.close once, even if QM_complete and the closeAfterScript
    // call both reach pageDone. The zero timeout lets the current callback finish first.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>e2e</title></head><body>\n"
           "<embed id=\"qm\" type=\"application/x-quillmar20-plugin\" width=\"1\" height=\"1\">\n"
           "<script>\n"
           "var closing = false;\n"
           "function pageDone() {\n"
           "  if (closing) return;\n"
           "  closing = true;\n"
           "  setTimeout(function () { log(\"CLOSE\"); window.close(); }, 0);\n"
           "}\n"
           "var qm = document.getElementById(\"qm\");\n" +
           pageBody(siteBase, axinfo, options) + (options.closeAfterScript ? "pageDone();\n" : "") +
           "</script>\n</body></html>\n";
}

}  // namespace

// 22 is the length of "QM_setInstallProgress ", so "QM_setInstallProgress 100" gives 100;
// std::stoi throws on a non-numeric value.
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

// The site serves whatever the add methods later write into this same folder.
InstallScenario::InstallScenario() {
    m_site = quillmar::e2e::startSite(m_dir.file("site"));
}

// Errors are ignored so that a name recorded but never installed does not throw during teardown.
InstallScenario::~InstallScenario() {
    m_site->stop();
    std::error_code ignored;
    for (const std::string& bundle : m_bundles) {
        fs::remove_all(pluginsDir() + "/" + bundle + ".plugin", ignored);
    }
}

// The Info.plist is required, so a bundle folder without it counts as not installed.
bool InstallScenario::bundleInstalled(const std::string& bundleName) {
    return fs::exists(pluginsDir() + "/" + bundleName + ".plugin/Contents/Info.plist");
}

std::string InstallScenario::addPluginPackage(const std::string& fileName,
                                              const BundleSpec& bundle) {
    // A bundle left behind by an earlier, interrupted run would make the object look installed.
    if (std::find(m_bundles.begin(), m_bundles.end(), bundle.bundleName) == m_bundles.end()) {
        // Recording the name once makes the destructor remove the bundle after the test.
        m_bundles.push_back(bundle.bundleName);
        fs::remove_all(pluginsDir() + "/" + bundle.bundleName + ".plugin");
    }
    // The stage folder mirrors the path under the system root, and only its "Library" folder is
    // archived. For "One.pkg" with bundle One, that is stage-One.pkg/Library/Internet
    // Plug-Ins/One.plugin/Contents/.
    const std::string stage = "stage-" + fileName;
    const std::string contents =
        stage + "/Library/Internet Plug-Ins/" + bundle.bundleName + ".plugin/Contents/";
    m_dir.write(contents + "Info.plist", infoPlist(bundle));
    m_dir.write(contents + "MacOS/" + bundle.bundleName, "not a real module\n");
    const std::string package = m_dir.file("site/" + fileName);
    if (!quillmar::testing::makeRawPackage(m_dir.file(stage), package, {"Library"})) {
        throw std::runtime_error("cannot make " + package);
    }
    // The SHA-1 of the package file, the digest a catalogue's hash list must hold for it.
    COpensslHelper openssl;
    return openssl.HashFile("SHA1", package);
}

// Puts the bundle straight into the plug-in folder with no install, as if an earlier visit had
// installed it; the name is recorded for cleanup.
void InstallScenario::installBundleDirectly(const BundleSpec& bundle) {
    if (std::find(m_bundles.begin(), m_bundles.end(), bundle.bundleName) == m_bundles.end()) {
        m_bundles.push_back(bundle.bundleName);
    }
    const std::string contents = pluginsDir() + "/" + bundle.bundleName + ".plugin/Contents/";
    fs::create_directories(contents + "MacOS");
    std::ofstream(contents + "Info.plist") << infoPlist(bundle);
    std::ofstream(contents + "MacOS/" + bundle.bundleName) << "not a real module\n";
}

// The name stays in m_bundles, so the destructor's second removal finds nothing and is ignored.
void InstallScenario::removeInstalledBundle(const std::string& bundleName) {
    std::error_code ignored;
    fs::remove_all(pluginsDir() + "/" + bundleName + ".plugin", ignored);
}

std::string InstallScenario::addBrokenPackage(const std::string& fileName) {
    m_dir.write("site/" + fileName, "this is not an archive\n");
    COpensslHelper openssl;
    return openssl.HashFile("SHA1", m_dir.file("site/" + fileName));
}

std::string InstallScenario::addDiskImage(const std::string& fileName,
                                          const std::string& packageFile) {
    // For addDiskImage("Image.dmg", "Inner.pkg"), site/Inner.pkg moves to
    // image-Image.dmg/Inner.pkg, so the package is only reachable inside the image. fs::rename
    // throws if the package was not added first.
    const std::string content = m_dir.file("image-" + fileName);
    fs::create_directories(content);
    fs::rename(m_dir.file("site/" + packageFile), content + "/" + packageFile);
    const std::string image = m_dir.file("site/" + fileName);
    if (!quillmar::testing::makeImage(content, image)) {
        throw std::runtime_error("cannot make " + image);
    }
    COpensslHelper openssl;
    return openssl.HashFile("SHA1", image);
}

void InstallScenario::addSiteFile(const std::string& fileName, const std::string& content) {
    m_dir.write("site/" + fileName, content);
}

// "" stays "" (no backup address), and an address containing "://" is kept as it is. A path such
// as "/One.pkg" becomes m_site->url("/One.pkg").
std::string InstallScenario::absolute(const std::string& url) const {
    return url.empty() || url.find("://") != std::string::npos ? url : m_site->url(url);
}

// A null hashes pointer is passed on unchanged to catalogueXml. An empty displayName falls back to
// the object's name.
std::string InstallScenario::signedCatalogue(const std::vector<ObjectSpec>& objects,
                                             const std::vector<std::string>* hashes) {
    std::vector<quillmar::testing::CatalogueEntry> entries;
    for (const ObjectSpec& o : objects) {
        quillmar::testing::CatalogueEntry entry(o.name, o.mimeType);
        entry.displayName = o.displayName.empty() ? o.name : o.displayName;
        entry.description = "e2e object " + o.name;
        entry.downloadUrl = absolute(o.downloadUrl);
        entry.backupUrl = absolute(o.backupUrl);
        entry.version = o.version;
        entry.hashCheck = o.hashCheck;
        entry.signVerify = o.signVerify;
        entry.objectHash = o.objectHash;
        entries.push_back(entry);
    }
    return quillmar::e2e::demoSignedAxinfo(
        quillmar::testing::catalogueXml(entries, "127.0.0.1", hashes));
}

PageRun InstallScenario::runPage(const std::string& axinfo, const PageOptions& options) {
    quillmar::testing::HostRun hostRun;
    hostRun.page = hostPage(m_site->baseUrl(), axinfo, options);
    hostRun.arguments = options.hostArguments;
    hostRun.environment = options.environment;
    // Downloads and mount points go to the scenario's folder, not the machine's /var/tmp.
    if (hostRun.environment.count("TMPDIR") == 0) {
        hostRun.environment["TMPDIR"] = m_dir.file("tmp");
        fs::create_directories(m_dir.file("tmp"));
    }
    // The timeout is fixed here; options carry no timeout.
    hostRun.timeoutSeconds = 120;
    PageRun result;
    result.process = quillmar::testing::runHost(hostRun);
    for (const std::string& line :
         quillmar::testing::linesStartingWith(result.process.out, kPagePrefix)) {
        result.page.push_back(line.substr(sizeof kPagePrefix - 1));
    }
    return result;
}

// An empty configured program means no browser was found when the build was configured.
bool InstallScenario::browserAvailable() {
    return std::string(QUILLMAR_BROWSER_PROGRAM) != "" && fs::exists(QUILLMAR_BROWSER_PROGRAM);
}

PageRun InstallScenario::runBrowserPage(const std::string& axinfo, const PageOptions& options) {
    // Each page gets its own numbered file, so several browser runs in one test neither overwrite
    // one another nor share an address; the first is page-1.html.
    const std::string name = "page-" + std::to_string(++m_browserPages) + ".html";
    m_dir.write("site/" + name, browserPage(m_site->baseUrl(), axinfo, options));
    // The browser's own 120 s limit is shorter than the 180 s process limit below, so the browser
    // normally gives up first.
    std::vector<std::string> command = {QUILLMAR_BROWSER_PROGRAM, m_site->url("/" + name),
                                        "--timeout", "120"};
    command.insert(command.end(), options.hostArguments.begin(), options.hostArguments.end());
    std::map<std::string, std::string> environment = options.environment;
    if (environment.count("TMPDIR") == 0) {
        environment["TMPDIR"] = m_dir.file("tmp");
        fs::create_directories(m_dir.file("tmp"));
    }
    // Headless: the browser starts an X server of its own, whatever display the tests run on.
    environment["DISPLAY"] = "";
    PageRun result;
    result.process =
        quillmar::testing::runProcess(command, environment, {}, std::chrono::seconds(180));
    for (const std::string& line :
         quillmar::testing::linesStartingWith(result.process.out, kPagePrefix)) {
        result.page.push_back(line.substr(sizeof kPagePrefix - 1));
    }
    return result;
}

std::vector<Report> InstallScenario::reports() const {
    return quillmar::e2e::siteReports(*m_site);
}

// Only "installlog" reports are kept, each written as resultCode, a colon, then its message;
// "clientinfo" reports are skipped.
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
