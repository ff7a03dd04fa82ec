// The demo bank's page script, written the way a site writes its page for Quillmar: it defines
// the page functions the plug-in calls (QM_setInstallList, QM_setInstallMessage,
// QM_setInstallStage, QM_setInstallProgress, QM_complete, QM_updated, pluginInfo2JSON, and it
// keeps window.confirm the browser's own), configures the plug-in key by key, calls Show, and
// when the run is over embeds the modules that are now installed to show that they work.
//
// One script serves both browsers. In a real browser, index.html loads config.js and this file
// and calls startSite() when the page has loaded; the page shows the module table, a progress
// bar, the stage, the messages and a result. quillmar-host runs config.js, this file and a
// call of startSite() as one script without a document: the same steps then only write "[page]"
// lines, and the host itself shows progress, stage and messages on the terminal. Both write
// those lines on the console, which the demo's summary reads.
//
// config.js is what the site's server writes into the page:
//   AXINFO  the signed catalogue (base64 PKCS#7)
//   SITE    the site's address, for a page that does not come from it over HTTP (quillmar-host)
//   LOG_SERVER  the address of the site's log server (quillmar-reports), when it has its own

var QUILLMAR_MIME = "application/x-quillmar20-plugin";

// ---------------------------------------------------------------------------------------------
// The browser's plug-in list, as the plug-in asks for it: a JSON array with each plug-in's
// name, file, description, version and MIME types.
//
// Browsers differ here. WebKit has no navigator.plugins[i].version: the version is in the
// description. Its plug-ins may not list their MIME types by index (plugins[i][j] and
// plugins[i].item(j) come back null), while navigator.mimeTypes[k].enabledPlugin names the
// plug-in of each type. So the version falls back to the last version number in the
// description, and plug-ins and their MIME types are gathered both ways.

// The last run of numbers joined by points or commas, such as 2.0.0 or 1,0,0,2; "" for none.
function versionInDescription(description) {
    var found = String(description || "").match(/\d+(?:[.,]\d+)+/g);
    return found ? found[found.length - 1] : "";
}

// enabledPlugin may be a new object each time it is read: the same plug-in has the same name
// and file.
function samePlugin(a, b) {
    return a === b || (a.name === b.name && a.filename === b.filename);
}

function mimeTypesOf(plugin) {
    var types = [];
    function add(mimeType) {
        if (mimeType && mimeType.type && types.indexOf(mimeType.type) < 0) {
            types.push(mimeType.type);
        }
    }
    for (var j = 0; j < (plugin.length || 0); j++) {
        add(plugin[j] || (typeof plugin.item === "function" ? plugin.item(j) : null));
    }
    var all = navigator.mimeTypes || [];
    for (var k = 0; k < all.length; k++) {
        var owner = all[k] && all[k].enabledPlugin;
        if (owner && samePlugin(owner, plugin)) add(all[k]);
    }
    return types;
}

// Every plug-in the browser has: those navigator.plugins lists by index, and those only a MIME
// type leads to (QtWebKit's navigator.plugins has length 0, while its mimeTypes are complete).
function browserPlugins() {
    var found = [];
    function add(plugin) {
        if (!plugin) return;
        for (var i = 0; i < found.length; i++) {
            if (samePlugin(found[i], plugin)) return;
        }
        found.push(plugin);
    }
    var plugins = navigator.plugins || [];
    for (var i = 0; i < plugins.length; i++) add(plugins[i]);
    var types = navigator.mimeTypes || [];
    for (var k = 0; k < types.length; k++) add(types[k] && types[k].enabledPlugin);
    return found;
}

function pluginList() {
    var plugins = browserPlugins();
    var list = [];
    for (var i = 0; i < plugins.length; i++) {
        var p = plugins[i];
        list.push({
            name: String(p.name || ""),
            filename: String(p.filename || ""),
            description: String(p.description || ""),
            version: typeof p.version === "string" && p.version !== "" ?
                p.version : versionInDescription(p.description),
            mimetypes: mimeTypesOf(p)
        });
    }
    return list;
}

function pluginInfo2JSON() {
    return JSON.stringify(pluginList());
}

function browserHas(mimeType) {
    var list = pluginList();
    for (var i = 0; i < list.length; i++) {
        if (list[i].mimetypes.indexOf(mimeType) >= 0) return list[i];
    }
    return null;
}

// The browser's name and version as the catalogue's conditions name them ("safari/9.1.3").
function browserOf(userAgent) {
    var rules = [
        ["opera", /OPR\/([\d.]+)/], ["opera", /Opera.*Version\/([\d.]+)/],
        ["opera", /Opera[\/ ]([\d.]+)/], ["firefox", /Firefox\/([\d.]+)/],
        ["chrome", /Chrome\/([\d.]+)/], ["safari", /Version\/([\d.]+).*Safari/],
        // A WebKit browser that names no version of its own: the engine's.
        ["safari", /AppleWebKit\/([\d.]+)/]
    ];
    for (var i = 0; i < rules.length; i++) {
        var found = rules[i][1].exec(userAgent);
        if (found) return rules[i][0] + "/" + found[1];
    }
    return "unknown/0";
}

// ---------------------------------------------------------------------------------------------
// What the page knows: the catalogue, each module's state, the run.

var page = {
    plugin: null,
    catalogue: [],      // GetAxInfo's records
    states: {},         // objectName -> the install list's status word
    answers: {},        // objectName -> what the embedded module answered
    listShown: false,
    running: false,
    stage: "",
    progress: 0,
    ended: "",          // how the last run ended, once it has
    refused: false,     // the catalogue was refused: nothing can be installed from this page
    updated: false      // QM_updated: an installed module was installed again
};

// Why a required module is still missing after a run, from its last install-list word.
var MISSING_BECAUSE = {
    download_fail: "the download failed from the site and from its mirror",
    fail: "the download arrived but was not installed (refused, or the installer failed)",
    ready: "the run did not reach it",
    unlisted: "installed, yet the browser does not list it"
};

var STATE_TEXT = {
    success: "Installed", download: "Downloading", download_fail: "Download failed",
    ready: "Waiting", working: "Installing", fail: "Failed",
    // installed by the run, yet the browser does not list it
    unlisted: "Not seen by the browser", missing: "Not installed"
};

function say(text) {
    console.log("[page] " + text);
}

function hasDocument() {
    return typeof document.getElementById === "function";
}

function element(id) {
    return hasDocument() ? document.getElementById(id) : null;
}

function setText(id, text) {
    var node = element(id);
    if (node) node.textContent = text;
}

// The title names the step, as a tab shows it to a user looking elsewhere.
function setStep(step) {
    document.title = step + " - Quillmar Demo Bank";
}

function stateWordOf(module) {
    if (page.states[module.objectname]) return page.states[module.objectname];
    return module.installstate ? "success" : "missing";
}

// ---- the module table

function renderTable() {
    var body = element("modules-body");
    if (!body) return;
    while (body.firstChild) body.removeChild(body.firstChild);
    for (var i = 0; i < page.catalogue.length; i++) {
        body.appendChild(moduleRow(page.catalogue[i]));
    }
}

function cell(row, text, className) {
    var td = document.createElement("td");
    if (className) td.className = className;
    if (text !== undefined) td.textContent = text;
    row.appendChild(td);
    return td;
}

function moduleRow(module) {
    var row = document.createElement("tr");
    var name = cell(row);
    var title = document.createElement("div");
    title.className = "module-name";
    title.textContent = module.displayname;
    var about = document.createElement("div");
    about.className = "module-about";
    about.textContent = module.description;
    name.appendChild(title);
    name.appendChild(about);

    cell(row, module.objectversion.replace(/,/g, "."), "version");

    var kind = cell(row, undefined, "kind");
    if (module.objecttype === 1) {
        var label = document.createElement("label");
        var box = document.createElement("input");
        box.type = "checkbox";
        box.id = "choose-" + module.objectname;
        box.checked = isChosen(module.objectname);
        box.disabled = page.running || stateWordOf(module) === "success";
        box.onchange = function () { choose(module.objectname, box.checked); };
        label.appendChild(box);
        label.appendChild(document.createTextNode(" Optional: install it too"));
        kind.appendChild(label);
    } else {
        kind.textContent = "Required";
    }

    var word = stateWordOf(module);
    var state = cell(row, undefined, "state");
    var badge = document.createElement("span");
    badge.className = "badge badge-" + word;
    badge.textContent = STATE_TEXT[word] || word;
    state.appendChild(badge);
    var answer = page.answers[module.objectname];
    if (answer) {
        var note = document.createElement("div");
        note.className = "answer";
        note.textContent = answer;
        state.appendChild(note);
    }
    return row;
}

// ---- the optional modules: a checkbox each sets "selectobject"

var chosenOptional = [];

function isChosen(objectName) {
    return chosenOptional.indexOf(objectName) >= 0;
}

// "" is every required module; naming modules chooses exactly those.
function selection() {
    if (chosenOptional.length === 0) return "";
    var names = [];
    for (var i = 0; i < page.catalogue.length; i++) {
        var m = page.catalogue[i];
        if (m.objecttype !== 1 || isChosen(m.objectname)) names.push(m.objectname);
    }
    return names.join(",");
}

function choose(objectName, chosen) {
    if (page.running) return;
    var at = chosenOptional.indexOf(objectName);
    if (chosen && at < 0) chosenOptional.push(objectName);
    if (!chosen && at >= 0) chosenOptional.splice(at, 1);
    page.plugin.SetConfigure("selectobject", selection());
    say("selectobject: \"" + selection() + "\"");
    renderControls();
}

// ---- progress, stage, messages, result

function renderProgress() {
    var fill = element("progress-fill");
    if (fill) fill.style.width = page.progress + "%";
    setText("progress-percent", page.progress + "%");
    setText("stage", page.ended ? page.ended :
            page.stage ? "Stage " + page.stage :
            (page.running ? "Starting" : "Nothing was installed"));
}

var MESSAGES_SHOWN = 5;

// `echo` also writes the message on the console (quillmar-host shows the plug-in's messages
// itself).
function addMessage(text, echo) {
    if (echo) say("message: " + text);
    var list = element("messages");
    if (!list) return;
    var item = document.createElement("li");
    item.textContent = text;
    list.appendChild(item);
    // The latest few read at a glance; all of them are on the console.
    while (list.childNodes.length > MESSAGES_SHOWN) list.removeChild(list.firstChild);
}

function renderControls() {
    var button = element("install");
    if (!button) return;
    button.disabled = page.running || !page.plugin || page.refused === true;
    button.textContent = page.running ? "Installing..." : "Install";
}

function showResult(kind, headline, details) {
    var box = element("result");
    if (box) {
        box.className = "card result result-" + kind;
        setText("result-headline", headline);
        var list = element("result-details");
        while (list.firstChild) list.removeChild(list.firstChild);
        for (var i = 0; i < details.length; i++) {
            var item = document.createElement("li");
            item.textContent = details[i];
            list.appendChild(item);
        }
    }
    say(headline);
    for (var k = 0; k < details.length; k++) say("  " + details[k]);
}

// ---------------------------------------------------------------------------------------------
// The page functions the plug-in calls.

// The install list, again after every change of a module's state.
function QM_setInstallList(json) {
    var list;
    try {
        list = JSON.parse(json);
    } catch (e) {
        say("the plug-in sent an install list that is not JSON: " + e.message);
        return;
    }
    if (!page.listShown) {
        page.listShown = true;
        say("install list:");
        for (var i = 0; i < list.length; i++) {
            say("  " + (i + 1) + ". " + list[i].displayName + " [" + list[i].objectName + "]: " +
                list[i].status + " - " + list[i].description);
        }
    }
    for (var k = 0; k < list.length; k++) page.states[list[k].objectName] = list[k].status;
    renderTable();
}

function QM_setInstallMessage(message) {
    // "Completed..." ends every run, failed or not: the customer reads that the run is over,
    // and the result says how it went.
    var text = String(message);
    addMessage(text === "Completed..." ? "The check is over: see the result below." : text,
               hasDocument());
}

function QM_setInstallStage(stage) {
    page.stage = String(stage);
    page.progress = 0;
    renderProgress();
    setStep("Installing " + page.stage);
    if (hasDocument()) say("stage " + page.stage);
}

function QM_setInstallProgress(percent) {
    page.progress = Math.max(0, Math.min(100, Number(percent) || 0));
    renderProgress();
}

function QM_updated() {
    page.updated = true;
    say("some modules were updated in place");
}

// The plug-in calls this from inside its own work; the page looks at the browser again once
// that call has returned.
function QM_complete() {
    setTimeout(finishRun, 0);
}

// The plug-in asks its questions through the window's confirm and takes only a real true as
// yes: the page keeps the browser's own dialog and notes each question and answer.
(function () {
    var ask = window.confirm;
    window.confirm = function (question) {
        var yes = ask.call(window, String(question)) === true;
        addMessage("Asked: " + String(question).replace(/\s+/g, " ") + " - " +
                   (yes ? "yes" : "no"), true);
        return yes;
    };
})();

// ---------------------------------------------------------------------------------------------
// The run.

function embedPlugin(mimeType, container) {
    if (typeof document.embed === "function") return document.embed(mimeType);  // quillmar-host
    var node = document.createElement("embed");
    node.setAttribute("type", mimeType);
    node.setAttribute("width", "1");
    node.setAttribute("height", "1");
    node.className = "probe";
    container.appendChild(node);
    return node;
}

// The plug-in object behind an element; a browser may make it only when the element is laid
// out, so the page asks a few times before it gives up.
function whenScriptable(node, method, attemptsLeft, done) {
    if (node && typeof node[method] === "function") {
        done(node);
        return;
    }
    if (attemptsLeft <= 0) {
        done(null);
        return;
    }
    setTimeout(function () { whenScriptable(node, method, attemptsLeft - 1, done); }, 100);
}

// Each module of the catalogue that the browser now lists is embedded and asked its version.
function askInstalledModules(done) {
    var pending = [];
    for (var i = 0; i < page.catalogue.length; i++) {
        if (browserHas(page.catalogue[i].objectclsid)) pending.push(page.catalogue[i]);
    }
    function next() {
        if (pending.length === 0) {
            done();
            return;
        }
        var module = pending.shift();
        var node = embedPlugin(module.objectclsid, element("probes") || null);
        whenScriptable(node, "GetVersion", 50, function (scriptable) {
            var answer = null;
            try {
                answer = scriptable ? scriptable.GetVersion() : null;
            } catch (e) {
                answer = null;
            }
            var wanted = module.objectversion.replace(/,/g, ".");
            if (answer === null || answer === undefined) {
                page.answers[module.objectname] = "Listed, but does not answer";
                say(module.objectname + " is listed but does not answer GetVersion()");
            } else if (String(answer) !== wanted) {
                page.answers[module.objectname] = "Loaded, but answers " + answer + ", not " +
                    wanted;
                say(module.objectname + " answers GetVersion(): " + answer + ", not " + wanted);
            } else {
                page.answers[module.objectname] = "Loaded, answers " + answer;
                say(module.objectname + " answers GetVersion(): " + answer);
            }
            renderTable();
            next();
        });
    }
    next();
}

function finishRun() {
    page.running = false;
    if (navigator.plugins && typeof navigator.plugins.refresh === "function") {
        navigator.plugins.refresh(false);
    }
    // What the browser lists now is the truth about each module.
    var required = 0, present = 0, missing = [], whyMissing = [], leftOut = [];
    for (var i = 0; i < page.catalogue.length; i++) {
        var m = page.catalogue[i];
        var listed = browserHas(m.objectclsid);
        var word = page.states[m.objectname];
        m.installstate = listed !== null;
        if (listed) page.states[m.objectname] = "success";
        else if (word === "success") page.states[m.objectname] = "unlisted";
        if (m.objecttype === 1 && !isChosen(m.objectname)) {
            if (!listed) leftOut.push(m.displayname);
            continue;
        }
        required += 1;
        if (listed) {
            present += 1;
        } else {
            missing.push(m.displayname);
            whyMissing.push(m.displayname + ": " + (MISSING_BECAUSE[page.states[m.objectname]] ||
                                                   "not installed"));
        }
    }
    // The bar and the stage tell how the run ended, not how far the last download got.
    page.progress = required === 0 ? 100 : Math.round(100 * present / required);
    page.ended = missing.length > 0 ?
        "Stopped: " + missing.length + " of " + required + " modules could not be installed" :
        page.stage === "" ? "Nothing to install: the required modules were already in place" :
        "Done: every required module is installed";
    renderTable();
    renderProgress();
    renderControls();
    askInstalledModules(function () {
        var details = [];
        for (var k = 0; k < page.catalogue.length; k++) {
            var m = page.catalogue[k];
            if (page.answers[m.objectname]) {
                details.push(m.displayname + ": " + page.answers[m.objectname]);
            }
        }
        if (page.updated) details.push("Modules that were already installed were installed again.");
        // The optional modules nobody chose are named, so the count matches the table.
        var optionalNote = leftOut.length === 0 ? "" :
            " The optional " + leftOut.join(", ") + " is not installed: tick it to install it.";
        if (missing.length === 0 && page.stage === "") {
            showResult("ok", "Nothing to install: the " + required + " required modules are " +
                       "already installed." + optionalNote + " This computer is ready for the site.",
                       details);
        } else if (missing.length === 0) {
            showResult("ok", "Done: " + present + " of " + required + " required modules are " +
                       "installed." + optionalNote + " This computer is ready for the site.", details);
        } else {
            showResult("fail", missing.length + " of " + required + " required modules could not be " +
                       "installed, so this site cannot be used yet. Press Install to try again; " +
                       "if it fails again, the site's download server may be down: try later or " +
                       "call the bank.", whyMissing.concat(details));
        }
        setStep(missing.length === 0 ? "Ready" : "Not ready");
        say("finished");
        closeIfAsked();
    });
}

function install() {
    if (page.running || !page.plugin) return;
    page.running = true;
    page.stage = "";
    page.ended = "";
    page.progress = 0;
    page.answers = {};
    page.updated = false;
    showResult("busy", "Checking the security modules...", []);
    renderProgress();
    renderControls();
    renderTable();
    var result = page.plugin.Show();
    if (result !== 0) {
        page.running = false;
        renderControls();
        say("Show answered " + result);
    }
}

// A page opened by a program for one run (index.html?close) closes itself when it is done.
function closeIfAsked() {
    if (/[?&]close\b/.test(String(document.location && document.location.search || ""))) {
        setTimeout(function () { window.close(); }, 0);
    }
}

// What a refused catalogue means for the customer, by the code SetConfigure("axinfo") gave.
function catalogueRefusal(code) {
    if (code >= 300 && code < 400) return "it is not signed by a signer this plug-in trusts";
    if (code === 400) return "it was changed after it was signed";
    if (code === 500) return "it has expired";
    if (code === 100 || code === 200) return "it is not a signed list";
    return "the plug-in could not read it";
}

function fail(code, text, details) {
    showResult("fail", text, details || []);
    page.refused = true;
    page.ended = "Nothing was checked or installed";
    renderProgress();
    renderControls();
    var body = element("modules-body");
    if (body) {
        while (body.firstChild) body.removeChild(body.firstChild);
        var row = document.createElement("tr");
        cell(row, "No module can be checked: " + text, "waiting").setAttribute("colspan", "4");
        body.appendChild(row);
    }
    setStep("Not ready");
    if (typeof host === "object" && host && typeof host.exit === "function") host.exit(code);
    closeIfAsked();
}

function siteAddress() {
    var here = String(document.location && document.location.href || "");
    var match = /^(https?:\/\/[^\/]+)/.exec(here);
    return match ? match[1] : SITE;
}

// The plug-in's element: index.html's <embed>, or in quillmar-host one made by script.
function quillmarElement() {
    return hasDocument() ? element("quillmar") : document.embed(QUILLMAR_MIME);
}

function startSite() {
    whenScriptable(quillmarElement(), "SetConfigure", 50, function (plugin) {
        if (!plugin) {
            fail(2, "The Quillmar plug-in is not installed in this browser.");
            return;
        }
        configure(plugin);
    });
}

function configure(plugin) {
    var base = siteAddress();
    page.plugin = plugin;
    say("this computer's kernel: " + plugin.GetOSInfo());

    // Key by key: the browser first, then the page's address and the log servers, the
    // selection ("" installs every required module), and last the signed catalogue, which the
    // plug-in processes at once.
    var browser = browserOf(navigator.userAgent);
    plugin.SetConfigure("browser", browser);
    plugin.SetConfigure("domain", base + "/index.html");
    // The site's log server: its own service where the site runs one (LOG_SERVER), else the
    // site itself.
    var logs = typeof LOG_SERVER !== "undefined" ? LOG_SERVER : base;
    plugin.SetConfigure("clientinfosendurl", logs + "/clientinfo");
    plugin.SetConfigure("installlogsendurl", logs + "/installlog");
    plugin.SetConfigure("selectobject", selection());
    var verified = plugin.SetConfigure("axinfo", AXINFO);
    if (verified !== 0) {
        fail(3, "The site's list of security modules was refused: " + catalogueRefusal(verified) +
             ". Nothing was installed. Reloading will not help: please tell the bank.",
             ["Quillmar's answer: code " + verified]);
        return;
    }
    setText("browser", browser);

    page.catalogue = JSON.parse(plugin.GetAxInfo());
    say("the catalogue lists " + page.catalogue.length + " modules for this computer:");
    for (var k = 0; k < page.catalogue.length; k++) {
        var m = page.catalogue[k];
        say("  " + m.displayname + " " + m.objectversion + (m.objecttype === 1 ? " (optional)" : "") +
            (m.installstate ? " - installed" : " - not installed"));
    }
    renderTable();

    var missing = plugin.GetUninstalledCnt(0);
    say(missing + " required module(s) to install; optional ones missing: " +
        plugin.GetUninstalledCnt(1));
    if (missing === 0) say("nothing to install: this computer is ready for the site");
    setStep(missing === 0 ? "Nothing to install" : missing + " modules to install");
    install();
}
