// quillmar-browser: loads a page in QtWebKit with JavaScript and plug-ins on. The Mac plug-in
// bundles of the system root's plug-in folder reach the browser through the bridge, one copy
// per bundle in a folder of this session's own.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testbed/bundles/LinuxPluginFolder.h"
#include "testbed/browser/BrowserOptions.h"
#include "testbed/browser/BrowserSession.h"
#include "testbed/browser/HeadlessDisplay.h"
#include "testbed/browser/PluginFolderSync.h"
#include "testbed/browser/UrlDownload.h"
#include "tools/cli/CommandLine.h"

using namespace quillmar::browser;

namespace {

int exportOnly(const BrowserOptions& options) {
    const auto result =
        testbed::exportPluginFolder(options.pluginsDir, options.exportDir, options.bridge);
    for (const auto& name : result.written) std::printf("written %s\n", name.c_str());
    for (const auto& name : result.kept) std::printf("current %s\n", name.c_str());
    for (const auto& name : result.removed) std::printf("removed %s\n", name.c_str());
    for (const auto& skipped : result.skipped)
        std::fprintf(stderr, "skipped %s\n", skipped.c_str());
    if (!result.error.empty()) {
        std::fprintf(stderr, "quillmar-browser: %s\n", result.error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    BrowserOptions options;
    const auto commandLine = browserCommandLine(options);
    if (const auto status = quillmar::cli::parseCommandLine(*commandLine, argc, argv))
        return *status;
    if (!options.exportDir.empty()) return exportOnly(options);

    // Headless runs get an X display of their own: QtWebKit's windowless plug-ins need one.
    const char* display = std::getenv("DISPLAY");
    const bool interactive = display != nullptr && *display != '\0';
    HeadlessDisplay headless;
    if (!interactive) {
        std::string error;
        if (!headless.start(error)) {
            std::fprintf(stderr, "quillmar-browser: %s\n", error.c_str());
            return 1;
        }
    }

    // The plug-in folder must be known before the browser first scans for plug-ins.
    QTemporaryDir linuxFolder(QDir::tempPath() + "/quillmar-browser-XXXXXX");
    if (!linuxFolder.isValid()) {
        std::fprintf(stderr, "quillmar-browser: cannot make a plug-in folder\n");
        return 1;
    }
    setenv("QTWEBKIT_PLUGIN_PATH", linuxFolder.path().toLocal8Bit().constData(), 1);

    QApplication app(argc, argv);
    if (!options.downloadTo.empty()) {
        BrowserPage page(options.confirmAnswer, QString::fromStdString(options.userAgent), false);
        UrlDownload download(*page.networkAccessManager(), QString::fromStdString(options.url),
                             QString::fromStdString(options.downloadTo));
        download.start();
        return app.exec();
    }
    PluginFolderSync folder(options.pluginsDir, linuxFolder.path().toStdString(), options.bridge);
    if (!folder.syncNow()) return 1;

    BrowserSession session(options, folder, interactive);
    session.start();
    return app.exec();
}
