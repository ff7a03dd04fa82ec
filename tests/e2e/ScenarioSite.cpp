// The scenario's site content (packages, disk images, any file) and the bundles it puts into
// the system's plug-in folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "manager/COpensslHelper.h"
#include "platform/services/macpaths.h"
#include "tests/e2e/Scenario.h"
#include "tests/support/Archives.h"

namespace quillmar::e2e {

namespace fs = std::filesystem;

namespace {

// The hexadecimal SHA-1 each add method returns, read from the file as written.
std::string sha1Of(const std::string& path) {
    return COpensslHelper().HashFile("SHA1", path);
}

std::string pluginsDir() {
    return QM_PATH_INTERNET_PLUGINS;
}

// WebPluginDescription carries "version:" so a navigator-built plug-in list reads the version
// back.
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

// The bundle's files under `contents` (its Contents/ folder).
void writeBundle(const std::string& contents, const BundleSpec& bundle) {
    // `contents` must end in "/". The executable is placeholder text, not a loadable module.
    fs::create_directories(contents + "MacOS");
    std::ofstream(contents + "Info.plist") << infoPlist(bundle);
    std::ofstream(contents + "MacOS/" + bundle.bundleName) << "not a real module\n";
}

}  // namespace

CatalogueObject Scenario::objectAt(const std::string& name, const std::string& version,
                                   const std::string& path, const std::string& backupPath,
                                   const std::string& check) const {
    CatalogueObject object;
    object.name = name;
    object.version = version;
    object.downloadUrl = url(path);
    // backupUrl is left unset when no backup path is given.
    if (!backupPath.empty()) object.backupUrl = url(backupPath);
    object.check = check;
    return object;
}

BundleSpec Scenario::bundleOf(const std::string& name, const std::string& version) {
    // Only the name is set, so the MIME type is the default a catalogue object of that name would
    // get; "One" gives bundle "QmE2eOne".
    CatalogueObject object;
    object.name = name;
    return {"QmE2e" + name, object.mimeTypeOrDefault(), version};
}

std::string Scenario::addPackage(const std::string& file, const std::string& name) {
    // The payload is "payload <name>". A failed makePackage is a non-fatal expectation, and the
    // hash is still taken; the stage is removed so work/ keeps nothing of it.
    const std::string stage = m_dir.file("work/stage-" + name);
    m_dir.write("work/stage-" + name + "/Library/Quillmar Hostile/" + name + ".txt",
                "payload " + name);
    const std::string package = m_siteRoot + "/" + file;
    EXPECT_TRUE(testing::makePackage(stage, package)) << package;
    fs::remove_all(stage);
    return sha1Of(package);
}

std::string Scenario::addPluginPackage(const std::string& file, const BundleSpec& bundle) {
    // A bundle left behind by an earlier, interrupted run would make the object look installed.
    if (forgetBundleLater(bundle.bundleName)) removeInstalledBundle(bundle.bundleName);
    // Only the first note of a bundle removes it; a later package of the same bundle keeps what
    // this scenario may already have installed.
    const std::string stage = m_dir.file("work/stage-" + file);
    writeBundle(stage + "/Library/Internet Plug-Ins/" + bundle.bundleName + ".plugin/Contents/",
                bundle);
    const std::string package = m_siteRoot + "/" + file;
    // `file` may hold subfolders, e.g. "pkg/a.tar".
    fs::create_directories(fs::path(package).parent_path());
    if (!testing::makeRawPackage(stage, package, {"Library"})) {
        throw std::runtime_error("cannot make " + package);
    }
    return sha1Of(package);
}

std::string Scenario::addDiskImage(const std::string& file, const std::string& packageFile) {
    const std::string content = m_dir.file("work/image-" + file);
    fs::create_directories(content);
    // The package moves into the image's content folder, so the site no longer serves it.
    fs::rename(m_siteRoot + "/" + packageFile, content + "/" + packageFile);
    const std::string image = m_siteRoot + "/" + file;
    if (!testing::makeImage(content, image)) throw std::runtime_error("cannot make " + image);
    return sha1Of(image);
}

std::string Scenario::addSiteFile(const std::string& file, const std::string& bytes) {
    return sha1Of(m_dir.write("site/" + file, bytes));
}

// True only the first time a name is noted.
bool Scenario::forgetBundleLater(const std::string& bundleName) {
    if (std::find(m_bundles.begin(), m_bundles.end(), bundleName) != m_bundles.end()) return false;
    m_bundles.push_back(bundleName);
    return true;
}

void Scenario::installBundleDirectly(const BundleSpec& bundle) {
    // Noted so TearDown removes it.
    forgetBundleLater(bundle.bundleName);
    writeBundle(pluginsDir() + "/" + bundle.bundleName + ".plugin/Contents/", bundle);
}

void Scenario::removeInstalledBundle(const std::string& bundleName) {
    std::error_code ignored;
    // A missing bundle is not an error.
    fs::remove_all(pluginsDir() + "/" + bundleName + ".plugin", ignored);
}

bool Scenario::bundleInstalled(const std::string& bundleName) {
    // A bundle folder without Contents/Info.plist counts as not installed.
    return fs::exists(pluginsDir() + "/" + bundleName + ".plugin/Contents/Info.plist");
}

}  // namespace quillmar::e2e
