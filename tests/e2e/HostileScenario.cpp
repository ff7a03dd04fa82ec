#include "tests/e2e/HostileScenario.h"

#include <json/json.h>

#include <filesystem>
#include <sstream>

#include "manager/COpensslHelper.h"
#include "platform/compat/macpaths.h"
#include "tests/support/HostRun.h"
#include "tests/support/Programs.h"
#include "tools/sign/CatalogueSigner.h"

namespace quillmar::e2e {

namespace fs = std::filesystem;

namespace {

const char kTestFolder[] = "Library/Quillmar Hostile";

std::string sysroot() {
    return QM_MAC_PATH("");
}

std::string sha1Of(const std::string& path) {
    return COpensslHelper().HashFile("SHA1", path);
}

}  // namespace

namespace {

std::string xmlText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&') {
            escaped += "&amp;";
        } else if (c == '<') {
            escaped += "&lt;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string catalogueXml(const std::vector<CatalogueObject>& objects, bool hashList,
                         const std::string& generation) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MacPluginInstallInfo>\n"
        << "  <version>" << generation << "</version>\n"
        << "  <allowDomains>127.0.0.1;localhost</allowDomains>\n";
    if (hashList) {
        xml << "  <hashes>\n";
        for (const auto& object : objects) xml << "    <hash>" << object.objectHash << "</hash>\n";
        xml << "  </hashes>\n";
    }
    for (const auto& object : objects) {
        xml << "  <object>\n"
            << "    <objectMIMEType>application/x-quillmar-hostile-" << object.name
            << "</objectMIMEType>\n"
            << "    <objectName>" << object.name << "</objectName>\n"
            << "    <displayName>" << object.name << "</displayName>\n"
            << "    <description>hostile-input scenario</description>\n"
            << "    <downloadURL>" << xmlText(object.downloadUrl) << "</downloadURL>\n"
            << "    <backupURL>" << xmlText(object.backupUrl) << "</backupURL>\n"
            << "    <objectVersion>" << object.version << "</objectVersion>\n"
            << "    <platformMajor>-1</platformMajor>\n"
            << "    <platformMinor>-1</platformMinor>\n"
            << "    <systemType>-1</systemType>\n"
            << "    <browserType>safari|chrome|firefox|opera</browserType>\n"
            << "    <browserVersion>-1</browserVersion>\n"
            << "    <uninstallKey>none</uninstallKey>\n"
            << "    <hashCheck>" << object.check << "</hashCheck>\n"
            << "    <signVerify>" << object.check << "</signVerify>\n"
            << "    <objectHash>" << object.objectHash << "</objectHash>\n"
            << "  </object>\n";
    }
    xml << "</MacPluginInstallInfo>\n";
    return xml.str();
}

std::string signWithDemoSigner(const std::string& content) {
    const std::string pki = QUILLMAR_E2E_PKI_DIR;
    const auto result =
        sign::signCatalogue({pki + "/signer-key.pem", pki + "/signer-cert.pem", ""}, content);
    EXPECT_TRUE(result.ok) << result.error;
    return result.der;
}

std::string base64(const std::string& bytes) {
    if (bytes.empty()) return "";
    return COpensslHelper().Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<int>(bytes.size()));
}

std::string jsString(const std::string& text) {
    std::string literal = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            literal += escaped;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

std::set<std::string> treeOf(const std::string& root) {
    std::set<std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        entries.insert(fs::relative(it->path(), root, error).string());
    }
    return entries;
}

void HostileScenario::SetUp() {
    m_siteRoot = m_dir.file("site");
    m_tmpdir = m_dir.file("tmp");
    m_cwd = m_dir.file("cwd");
    for (const auto& folder : {m_siteRoot, m_tmpdir, m_cwd, m_dir.file("page")}) {
        fs::create_directories(folder);
    }
    site::SiteOptions options;
    options.root = m_siteRoot;
    m_site = std::make_unique<site::SiteServer>(options);
    ASSERT_GT(m_site->start(), 0);
    std::error_code ignored;
    fs::remove_all(sysroot() + "/" + kTestFolder, ignored);
}

void HostileScenario::TearDown() {
    if (m_site) m_site->stop();
    std::error_code ignored;
    fs::remove_all(sysroot() + "/" + kTestFolder, ignored);
}

std::string HostileScenario::addPackage(const std::string& file, const std::string& name) {
    const std::string stage = m_dir.file("stage/" + name);
    fs::create_directories(stage + "/" + kTestFolder);
    m_dir.write("stage/" + name + "/" + kTestFolder + "/" + name + ".txt", "payload " + name);
    const std::string package = m_siteRoot + "/" + file;
    EXPECT_TRUE(testsupport::makePackage(stage, package)) << package;
    fs::remove_all(m_dir.file("stage"));
    return sha1Of(package);
}

std::string HostileScenario::addSiteFile(const std::string& file, const std::string& bytes) {
    return sha1Of(m_dir.write("site/" + file, bytes));
}

std::string HostileScenario::signedAxinfo(const std::vector<CatalogueObject>& objects) {
    return base64(signWithDemoSigner(catalogueXml(objects)));
}

const testing::ProcessResult& HostileScenario::run(const PageOptions& page,
                                                   const RunOptions& options) {
    std::ostringstream js;
    js << "var SITE = " << jsString(m_site->baseUrl()) << ";\n"
       << "var AXINFO = " << jsString(page.axinfo) << ";\n"
       << "function note(text) { console.log('[page] ' + text); }\n"
       << "function pluginInfo2JSON() {\n";
    if (!page.pluginList.empty()) {
        js << "    return " << page.pluginList << ";\n";
    } else {
        js << "    var list = [];\n"
              "    for (var i = 0; i < navigator.plugins.length; i++) {\n"
              "        var p = navigator.plugins[i], types = [];\n"
              "        for (var j = 0; j < p.length; j++) types.push(p[j].type);\n"
              "        list.push({name: p.name, filename: p.filename, description: "
              "p.description, version: p.version, mimetypes: types});\n"
              "    }\n"
              "    return JSON.stringify(list);\n";
    }
    js << "}\n"
          "function QM_setInstallList(json) { note('list ' + json); }\n"
          "function QM_setInstallMessage(text) { note('message ' + text); }\n"
          "function QM_setInstallStage(text) { note('stage ' + text); }\n"
          "function QM_setInstallProgress(percent) {}\n"
          "function QM_updated() { note('updated'); }\n"
          "function QM_complete() { note('complete'); }\n"
       << page.prelude << "\n"
       << "var qm = document.embed('application/x-quillmar20-plugin');\n"
          "note('browser ' + qm.SetConfigure('browser', 'safari/9.1.3'));\n"
          "qm.SetConfigure('domain', SITE + '/index.html');\n"
          "qm.SetConfigure('clientinfosendurl', SITE + '/clientinfo');\n"
          "qm.SetConfigure('installlogsendurl', SITE + '/installlog');\n"
       << "qm.SetConfigure('selectobject', " << jsString(page.select) << ");\n"
       << "note('axinfo ' + qm.SetConfigure('axinfo', AXINFO));\n"
          "note('uninstalled ' + qm.GetUninstalledCnt(-1));\n";
    if (page.show) js << "note('show ' + qm.Show());\n";
    const std::string pageFile = m_dir.write("page/page.js", js.str());

    testing::HostRun host;
    host.timeoutSeconds = options.timeoutSeconds;
    host.arguments = options.hostArguments;
    // env(1) gives the host its working folder and, when asked, a world without TMPDIR.
    std::vector<std::string> command = {"/usr/bin/env", "-C", m_cwd};
    if (options.unsetTmpdir) {
        command.push_back("-u");
        command.push_back("TMPDIR");
    }
    for (const auto& part : testing::hostCommand(host, pageFile)) command.push_back(part);
    auto environment = options.environment;
    if (!options.unsetTmpdir)
        environment["TMPDIR"] = options.tmpdir.empty() ? m_tmpdir : options.tmpdir;
    m_result = testing::runProcess(
        command, environment, {},
        std::chrono::seconds(static_cast<long long>(options.timeoutSeconds) + 60));
    return m_result;
}

std::vector<std::string> HostileScenario::pageNotes() const {
    std::vector<std::string> notes;
    for (const auto& line : testing::linesStartingWith(m_result.out, "[page] ")) {
        notes.push_back(line.substr(7));
    }
    return notes;
}

bool HostileScenario::noted(const std::string& note) const {
    for (const auto& line : pageNotes()) {
        if (line == note) return true;
    }
    return false;
}

std::string HostileScenario::axinfoResult() const {
    for (const auto& line : pageNotes()) {
        if (line.rfind("axinfo ", 0) == 0) return line.substr(7);
    }
    return "";
}

std::vector<Report> HostileScenario::reports() const {
    std::vector<Report> found;
    for (const auto& line : m_site->reports()) {
        Json::Value value;
        std::istringstream in(line);
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr));
        Report report;
        report.kind = value["report"].asString();
        report.query = value["query"].asString();
        for (const auto& name : value["fields"].getMemberNames()) {
            report.fields[name] = value["fields"][name].asString();
        }
        if (value["message"].isString()) report.message = value["message"].asString();
        found.push_back(report);
    }
    return found;
}

std::vector<Report> HostileScenario::installReports() const {
    std::vector<Report> found;
    for (const auto& report : reports()) {
        if (report.kind == "installlog") found.push_back(report);
    }
    return found;
}

void HostileScenario::expectCompletedRun() const {
    EXPECT_EQ(m_result.exitCode, 0) << m_result.err;
    int completed = 0, complete = 0;
    for (const auto& note : pageNotes()) {
        completed += note == "message Completed...";
        complete += note == "complete";
    }
    EXPECT_EQ(completed, 1) << m_result.out;
    EXPECT_EQ(complete, 1) << m_result.out;
}

void HostileScenario::expectWrittenOnly(const std::set<std::string>& installed) const {
    EXPECT_EQ(treeOf(m_cwd), std::set<std::string>{}) << "the host's working folder";
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(m_dir.path())) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top, (std::set<std::string>{"cwd", "page", "site", "tmp"}));
    // Stream folders may stay in TMPDIR; the catalogue's temporary file may not.
    for (const auto& entry : fs::directory_iterator(m_tmpdir)) {
        EXPECT_EQ(entry.path().filename().string().rfind("QM.", 0), 0u) << entry.path();
    }

    std::set<std::string> expected;
    for (const auto& name : installed) expected.insert(name + ".txt");
    EXPECT_EQ(treeOf(sysroot() + "/" + kTestFolder), expected) << "the system root's test folder";
}

std::string HostileScenario::installedFile(const std::string& name) const {
    return testing::readFile(sysroot() + "/" + kTestFolder + "/" + name + ".txt");
}

}  // namespace quillmar::e2e
