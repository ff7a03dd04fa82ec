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
    // Makes the frame's navigator.plugins.refresh() bring the folder in step first. The page
    // gets no object for it: the hook keeps the channel to itself.
    void attachTo(QWebFrame* frame);

private:
    // What the page's refresh asks for: a sync when the Mac folder changed since the last one.
    // A page calling refresh() in a loop costs a few stat calls each time, not a folder export.
    void syncIfChanged();
    std::string macFolderFingerprint() const;

    std::string m_macFolder;
    std::string m_linuxFolder;
    std::string m_bridge;
    QFileSystemWatcher m_watcher;
    std::string m_syncedFingerprint;
};

}  // namespace quillmar::browser
