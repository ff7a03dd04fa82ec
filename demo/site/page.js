// The demo site's page script, written the way a site writes it for Quillmar.
//
// run_demo.sh puts three values in front of this file before quillmar-host runs it:
//   SITE    the site's base address, such as http://127.0.0.1:8080
//   AXINFO  the signed catalogue (base64 PKCS#7), as the site's server would embed it
//   BROWSER the browser name and version the page tells the plug-in, such as safari/9.1.3

var QUILLMAR_MIME = "application/x-quillmar20-plugin";
var installList = [];

function say(text) {
    console.log("[page] " + text);
}

// The plug-in asks the page which plug-ins the browser already has: name, file, description,
// version and MIME types of each, as a JSON array. Written as WebKit lists plug-ins: their MIME
// types are reached through navigator.mimeTypes, and the version is read from the description
// ("... version:1.0.0.2").
function pluginInfo2JSON() {
    var byName = {}, list = [];
    for (var k = 0; k < navigator.mimeTypes.length; k++) {
        var type = navigator.mimeTypes[k], p = type.enabledPlugin;
        if (!p) continue;
        var entry = byName[p.name];
        if (!entry) {
            var found = /version:([0-9.,]+)/.exec(p.description || "");
            entry = byName[p.name] = {
                name: p.name,
                filename: p.filename,
                description: p.description,
                version: found ? found[1] : "",
                mimetypes: []
            };
            list.push(entry);
        }
        entry.mimetypes.push(type.type);
    }
    return JSON.stringify(list);
}

function describe(entry) {
    return entry.displayName + " [" + entry.objectName + "]: " + entry.status;
}

// The install list, again after every change of an object's state.
function QM_setInstallList(json) {
    var first = installList.length === 0;
    installList = JSON.parse(json);
    if (first) {
        say("install list:");
        for (var i = 0; i < installList.length; i++) {
            say("  " + (i + 1) + ". " + describe(installList[i]) + " - " +
                installList[i].description);
        }
    }
}

// A real page moves its own progress bar and status line here; quillmar-host already shows
// the messages, the stage and a progress bar on the terminal, so this page leaves them alone.
function QM_setInstallMessage(message) {}
function QM_setInstallStage(stage) {}
function QM_setInstallProgress(percent) {}

function QM_updated() {
    say("some modules were updated in place");
}

function QM_complete() {
    if (installList.length === 0) return;
    say("installation finished:");
    for (var i = 0; i < installList.length; i++) {
        say("  " + describe(installList[i]));
    }
}

var quillmar = document.embed(QUILLMAR_MIME);
if (!quillmar) {
    say("the Quillmar plug-in is not installed in this browser");
    host.exit(2);
}

say("this computer's kernel: " + quillmar.GetOSInfo());

// Configure key by key: the browser first, then the page's address and the log servers,
// the selection ("" installs every required module), and last the signed catalogue, which
// the plug-in processes at once.
quillmar.SetConfigure("browser", BROWSER);
quillmar.SetConfigure("domain", SITE + "/index.html");
quillmar.SetConfigure("clientinfosendurl", SITE + "/clientinfo");
quillmar.SetConfigure("installlogsendurl", SITE + "/installlog");
quillmar.SetConfigure("selectobject", "");
var verified = quillmar.SetConfigure("axinfo", AXINFO);
if (verified !== 0) {
    say("the catalogue was refused (code " + verified + ")");
    host.exit(3);
}

var catalogue = JSON.parse(quillmar.GetAxInfo());
say("the catalogue lists " + catalogue.length + " modules for this computer:");
for (var k = 0; k < catalogue.length; k++) {
    var m = catalogue[k];
    say("  " + m.displayname + " " + m.objectversion + (m.objecttype === 1 ? " (optional)" : "") +
        (m.installstate ? " - installed" : " - not installed"));
}

var missing = quillmar.GetUninstalledCnt(0);
say(missing + " required module(s) to install; optional ones missing: " +
    quillmar.GetUninstalledCnt(1));
if (missing === 0) {
    say("nothing to install: this computer is ready for the site");
}
quillmar.Show();
