#pragma once
// How a scenario runs its page: what the page does, and the world the browser runs it in.
#include <map>
#include <string>
#include <vector>

namespace quillmar::e2e {

// The browser's TMPDIR.
enum class Tmpdir {
    ScenarioFolder,  // the scenario's own "tmp" folder
    Given,           // RunOptions::tmpdirPath, which may be missing, read-only or overlong
    Unset,           // not in the environment at all
    Empty,           // set to ""
};

struct RunOptions {
    // The page: its configuration of the plug-in, in the order the page makes it.
    std::string browser = "safari/6.0.5";
    // A JavaScript expression given as "domain"; "" is the page's own address on the site.
    std::string domain;
    // JavaScript expressions given as the log servers' addresses.
    std::string clientInfoSendUrl = "SITE + \"/clientinfo\"";
    std::string installLogSendUrl = "SITE + \"/installlog\"";
    std::string selectObject = "all";
    std::string forceInstall;  // given as "forceinstall" when not ""
    // A JavaScript expression whose value pluginInfo2JSON returns; "" builds the list from
    // navigator as a page must for WebKit.
    std::string pluginList;
    // Script run before the page embeds the plug-in; its function declarations replace the
    // page's own callbacks (they come later in the page).
    std::string prelude;
    // Script run once the browser and the addresses are configured, before "selectobject" and
    // "axinfo"; `qm` is the plug-in.
    std::string beforeAxinfo;
    // Script run after the catalogue's questions, before "Show".
    std::string script;
    bool askAxInfo = true;  // whether the page logs GetAxInfo's answer
    bool show = true;
    // In a real browser: close the page once its script has run, not only after QM_complete.
    bool closeAfterScript = false;

    // The browser's process.
    std::vector<std::string> hostArguments;  // "--confirm", "yes", "--user-agent", ...
    std::map<std::string, std::string> environment;
    Tmpdir tmpdir = Tmpdir::ScenarioFolder;
    std::string tmpdirPath;  // with Tmpdir::Given
    std::string pluginsDir;  // the host's plug-in folder; "" is the system root's
    // The host's working folder; "" is the scenario's own "cwd" folder, which
    // Scenario::expectWrittenOnly expects to stay empty.
    std::string workingFolder;
    // When set, the host runs in a private mount namespace in which the system root's
    // SystemVersion.plist gives this ProductVersion; nothing else sees the change. Call
    // Scenario::requirePrivateMounts() first.
    std::string systemVersion;
    double timeoutSeconds = 120;
};

}  // namespace quillmar::e2e
