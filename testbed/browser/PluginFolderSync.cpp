/*
 * Runs exportPluginFolder from the Mac folder into the Linux folder at three moments: when asked
 * directly, when the watched Mac folder changes, and when a page's refresh hook reaches
 * syncIfChanged. A fingerprint of modification times is stored after each successful export, which
 * lets the hook skip the export when nothing changed. An empty stored fingerprint forces the next
 * export.
 */
#include "testbed/browser/PluginFolderSync.h"

#include <QUuid>
#include <QWebFrame>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "testbed/browser/PluginRefreshChannel.h"

#include "testbed/bundles/LinuxPluginFolder.h"

namespace quillmar::browser {

PluginFolderSync::PluginFolderSync(std::string macFolder, std::string linuxFolder,
                                   std::string bridge)
    : m_macFolder(std::move(macFolder)),
      m_linuxFolder(std::move(linuxFolder)),
      m_bridge(std::move(bridge)) {
    m_watcher.addPath(QString::fromStdString(m_macFolder));
    // A change seen by the watcher always exports, without comparing fingerprints.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { syncNow(); });
}

bool PluginFolderSync::syncNow() {
    // The fingerprint is taken before the export, so a bundle changed while the export runs leaves
    // a stale fingerprint, and the next refresh exports again.
    const std::string fingerprint = macFolderFingerprint();
    const auto result = testbed::exportPluginFolder(m_macFolder, m_linuxFolder, m_bridge);
    for (const auto& skipped : result.skipped) {
        std::fprintf(stderr, "quillmar-browser: not listed: %s\n", skipped.c_str());
    }
    if (!result.error.empty()) {
        std::fprintf(stderr, "quillmar-browser: %s\n", result.error.c_str());
        // Cleared so that the next refresh retries the export instead of trusting an earlier
        // success.
        m_syncedFingerprint.clear();
        return false;
    }
    m_syncedFingerprint = fingerprint;
    return true;
}

void PluginFolderSync::syncIfChanged() {
    if (m_syncedFingerprint.empty() || macFolderFingerprint() != m_syncedFingerprint) syncNow();
}

// The names in the Mac folder with the times their folder, Info.plist and executable folder
// last changed: an installation adds a bundle or rewrites one of these.
std::string PluginFolderSync::macFolderFingerprint() const {
    namespace fs = std::filesystem;
    std::error_code error;
    auto stamp = [&error](const fs::path& path) {
        const auto time = fs::last_write_time(path, error);
        return error ? std::string("-") : std::to_string(time.time_since_epoch().count());
    };
    // Including the bridge's time means a rebuilt bridge also makes the next refresh export again.
    // Any path that cannot be stamped reads "-".
    std::string fingerprint = stamp(m_macFolder) + ";" + stamp(m_bridge);
    for (fs::directory_iterator it(m_macFolder, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path bundle = it->path();
        fingerprint += "|" + bundle.filename().string() + ":" + stamp(bundle) + ":" +
                       stamp(bundle / "Contents" / "Info.plist") + ":" +
                       stamp(bundle / "Contents" / "MacOS");
    }
    return fingerprint;
}

void PluginFolderSync::attachTo(QWebFrame* frame) {
    // The channel is put on the window under a name nobody knows, taken by the hook, and taken
    // off again before the page's first script runs.
    auto* channel = new PluginRefreshChannel([this] { syncIfChanged(); }, frame);
    // Braces and hyphens are stripped from the UUID, leaving "__qm" followed by 32 hex digits,
    // which is a valid property name.
    const QString name =
        "__qm" + QUuid::createUuid().toString().remove('{').remove('}').remove('-');
    // The property lasts only until the script's delete. The channel itself is parented to the
    // frame and goes with it, and a new one is made each time attachTo runs.
    frame->addToJavaScriptWindowObject(name, channel);
    // The wrapper syncs through the channel first, then calls the original refresh with the same
    // this and argument, so WebKit rescans a folder that is already in step.
    frame->evaluateJavaScript(
        "(function (channel) {"
        "  var refresh = PluginArray.prototype.refresh;"
        "  PluginArray.prototype.refresh = function (reload) {"
        "    channel.refresh();"
        "    return refresh.call(this, reload);"
        "  };"
        "})(window." +
        name + "); delete window." + name + ";");
}

}  // namespace quillmar::browser
