/*
 * Keeps the Linux plug-in folder in step: the constructor watches the Mac folder and resyncs on
 * each change, syncNow runs exportPluginFolder and reports on standard error, and attachTo makes a
 * page's plug-in refresh call sync first.
 */
#include "tools/browser/PluginFolderSync.h"

#include <QWebFrame>
#include <cstdio>

#include "platform/compat/LinuxPluginFolder.h"

namespace quillmar::browser {

PluginFolderSync::PluginFolderSync(std::string macFolder, std::string linuxFolder,
                                   std::string bridge)
    : m_macFolder(std::move(macFolder)),
      m_linuxFolder(std::move(linuxFolder)),
      m_bridge(std::move(bridge)) {
    m_watcher.addPath(QString::fromStdString(m_macFolder));
    // The changed path is ignored; the whole folder is exported again.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { syncNow(); });
}

bool PluginFolderSync::syncNow() {
    const auto result = compat::exportPluginFolder(m_macFolder, m_linuxFolder, m_bridge);
    // Skipped bundles are only reported; only an error makes the sync fail.
    for (const auto& skipped : result.skipped) {
        std::fprintf(stderr, "quillmar-browser: not listed: %s\n", skipped.c_str());
    }
    if (!result.error.empty()) {
        std::fprintf(stderr, "quillmar-browser: %s\n", result.error.c_str());
        return false;
    }
    return true;
}

void PluginFolderSync::attachTo(QWebFrame* frame) {
    frame->addToJavaScriptWindowObject("__quillmarPluginFolder", this);
    // Must run after the object is added to the window, since the script reads it there; the
    // original refresh is kept and called with the same this and argument.
    frame->evaluateJavaScript(
        "(function () {"
        "  var folder = window.__quillmarPluginFolder;"
        "  var refresh = PluginArray.prototype.refresh;"
        "  PluginArray.prototype.refresh = function (reload) {"
        "    folder.sync();"
        "    return refresh.call(this, reload);"
        "  };"
        "})();");
}

}  // namespace quillmar::browser
