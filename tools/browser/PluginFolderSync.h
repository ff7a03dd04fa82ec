#pragma once
// Keeps the browser's Linux plug-in folder in step with the Mac plug-in folder during a
// session, as a Mac browser reads "/Library/Internet Plug-Ins" afresh whenever it rescans:
// at start, before each navigator.plugins.refresh() of a page, and whenever the Mac folder
// changes. (The bridge does the same before a plug-in's own NPN_ReloadPlugins.)
#include <QFileSystemWatcher>
#include <QObject>
#include <string>

class QWebFrame;

namespace quillmar::browser {

class PluginFolderSync : public QObject {
    Q_OBJECT
public:
    PluginFolderSync(std::string macFolder, std::string linuxFolder, std::string bridge);

    // Writes the folder now; false (with a line on standard error) when it cannot be written.
    bool syncNow();
    // Makes the frame's navigator.plugins.refresh() bring the folder in step first.
    void attachTo(QWebFrame* frame);

    Q_INVOKABLE void sync() { syncNow(); }

private:
    std::string m_macFolder;
    std::string m_linuxFolder;
    std::string m_bridge;
    QFileSystemWatcher m_watcher;
};

}  // namespace quillmar::browser
