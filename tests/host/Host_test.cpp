// quillmar-host as a plug-in meets it: the NPAPI calls it makes, in order, for pages and
// requests of every kind, against the test plug-in (tests/host/testplugin) and a real
// quillmar-site. The test plug-in writes one trace line per call on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/HostRun.h"
#include "tests/support/TempDir.h"
#include "testbed/site/SiteServer.h"

using quillmar::site::Fault;
using quillmar::site::SiteOptions;
using quillmar::site::SiteServer;
using quillmar::testing::HostRun;
using quillmar::testing::linesStartingWith;
using quillmar::testing::ProcessResult;
using quillmar::testing::splitLines;
using quillmar::testing::TempDir;

namespace {

const char kEmbed[] = "var p = document.embed('application/x-quillmar-test');\n";
constexpr std::size_t kDataSize = 100000;

// The calls the browser made into the plug-in, in order (the test plug-in's trace lines
// that name an NPP entry).
std::vector<std::string> nppCalls(const std::string& out) {
    std::vector<std::string> calls;
    for (const auto& line : splitLines(out)) {
        if (line.rfind("NPP_", 0) == 0 || line.rfind("NP_", 0) == 0) calls.push_back(line);
    }
    return calls;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string data(kDataSize, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
        m_dir.write("site/data.bin", data);
        m_dir.write("site/small.txt", "small");
        SiteOptions options;
        options.root = m_dir.file("site");
        m_site = std::make_unique<SiteServer>(options);
        ASSERT_GT(m_site->start(), 0);
    }

    ProcessResult runPage(const std::string& page, std::vector<std::string> arguments = {}) {
        HostRun run;
        run.page = page;
        run.pluginsDir = QUILLMAR_TEST_PLUGINS_DIR;
        run.arguments = std::move(arguments);
        run.timeoutSeconds = 60;
        return quillmar::testing::runHost(run);
    }

    // Makes the site send `path` in pieces of `bytes`, `milliseconds` apart.
    void trickle(const std::string& path, std::size_t bytes, int milliseconds) {
        Fault slow;
        slow.trickleBytes = bytes;
        slow.trickleDelay = std::chrono::milliseconds(milliseconds);
        m_site->setFault(path, slow);
    }

    // Runs a page that requests `path` of the site and nothing else.
    ProcessResult request(const std::string& path, const std::string& before = "") {
        return runPage(std::string(kEmbed) + before + "p.get('" + m_site->url(path) + "');\n");
    }

    TempDir m_dir;
    std::unique_ptr<SiteServer> m_site;
};

// A good response: NewStream with the headers and announced length, every byte in order
// within WriteReady, DestroyStream(DONE), URLNotify(DONE) with the request's notifyData.
TEST_F(HostTest, GoodResponseStreamsInNpapiOrder) {
    const auto result = request("/data.bin");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string url = m_site->url("/data.bin");
    const std::vector<std::string> expected = {
        "NP_Initialize",
        "NP_GetEntryPoints",
        "NPP_New type=application/x-quillmar-test mode=1 type=application/x-quillmar-test",
        "NPP_SetWindow window=set size=1x1",
        "NPP_NewStream url=" + url +
            " type=application/octet-stream end=100000 seekable=0 notifyData=0x1001 "
            "headers=HTTP/1.1 200 OK",
        "NPP_DestroyStream reason=0 bytes=100000",
        "NPP_URLNotify url=" + url + " reason=0 notifyData=0x1001",
        "NPP_Destroy",
        "NP_Shutdown live-objects=0",
    };
    EXPECT_EQ(nppCalls(result.out), expected) << result.out;
    EXPECT_FALSE(contains(result.out, "beyond WriteReady")) << result.out;
    EXPECT_FALSE(contains(result.out, "out of order")) << result.out;
}

// Requests that go wrong, and how each reaches the plug-in.
TEST_F(HostTest, FailedRequestsEndAsNpapiSays) {
    SiteServer closed(SiteOptions{});
    const int closedPort = closed.start();
    ASSERT_GT(closedPort, 0);
    closed.stop();

    Fault notFound;
    notFound.status = 404;
    m_site->setFault("/missing", notFound);
    Fault drop;
    drop.dropAfter = 3000;
    m_site->setFault("/dropped", drop);
    Fault moved;
    moved.redirectTo = "/small.txt";
    m_site->setFault("/moved", moved);
    Fault chunked;
    chunked.chunked = true;
    m_dir.write("site/chunked.txt", "small");
    m_site->setFault("/chunked.txt", chunked);

    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/x";
    struct Case {
        std::string url;
        std::vector<std::string> calls;  // NPP calls after NPP_SetWindow, up to NPP_Destroy
    };
    const std::string moved_ = m_site->url("/moved");
    const Case cases[] = {
        // An HTTP error status: no stream, only the notification with a network error.
        {m_site->url("/missing"),
         {"NPP_URLNotify url=" + m_site->url("/missing") + " reason=1 notifyData=0x1001"}},
        // A refused connection: the same.
        {refusedUrl, {"NPP_URLNotify url=" + refusedUrl + " reason=1 notifyData=0x1001"}},
        // A redirect is followed: the stream carries the final address, the notification the
        // requested one.
        {moved_,
         {"NPP_NewStream url=" + m_site->url("/small.txt") +
              " type=text/plain end=5 seekable=0 notifyData=0x1001 headers=HTTP/1.1 200 OK",
          "NPP_DestroyStream reason=0 bytes=5",
          "NPP_URLNotify url=" + moved_ + " reason=0 notifyData=0x1001"}},
        // No announced length: end is 0.
        {m_site->url("/chunked.txt"),
         {"NPP_NewStream url=" + m_site->url("/chunked.txt") +
              " type=text/plain end=0 seekable=0 notifyData=0x1001 headers=HTTP/1.1 200 OK",
          "NPP_DestroyStream reason=0 bytes=5",
          "NPP_URLNotify url=" + m_site->url("/chunked.txt") + " reason=0 notifyData=0x1001"}},
    };
    for (const auto& c : cases) {
        const auto result = runPage(std::string(kEmbed) + "p.get('" + c.url + "');\n");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        auto calls = nppCalls(result.out);
        ASSERT_GE(calls.size(), 6u) << result.out;
        const std::vector<std::string> middle(calls.begin() + 4, calls.end() - 2);
        EXPECT_EQ(middle, c.calls) << c.url << "\n" << result.out;
        EXPECT_EQ(calls.back(), "NP_Shutdown live-objects=0");
    }

    // A transfer broken mid-body: the stream opened with the announced length, ends with a
    // network error, then the notification says the same.
    m_site->setFault("/data.bin", drop);
    const auto result = request("/data.bin");
    auto calls = nppCalls(result.out);
    ASSERT_EQ(calls.size(), 9u) << result.out;
    EXPECT_TRUE(contains(calls[4], "end=100000")) << calls[4];
    EXPECT_TRUE(calls[5].rfind("NPP_DestroyStream reason=1 bytes=", 0) == 0) << calls[5];
    EXPECT_LE(std::stol(calls[5].substr(calls[5].rfind('=') + 1)), 3000);
    EXPECT_EQ(calls[6],
              "NPP_URLNotify url=" + m_site->url("/data.bin") + " reason=1 notifyData=0x1001");
}

// What the browser refuses at once: no callback follows. An address of a scheme it does not
// fetch is invalid; a local file asked for by a page from the web is refused, as WebKit lets no
// such page load one.
TEST_F(HostTest, UnfetchableUrlsAreRefusedAtOnce) {
    const auto result = runPage(std::string(kEmbed) +
                                    "console.log('codes', p.get('ftp://x/y'), "
                                    "p.get('javascript:void 0'), p.get('file:///etc/hosts'));\n",
                                {"--page-url", m_site->url("/page.html")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "codes 10 10 1")) << result.out;
    EXPECT_TRUE(linesStartingWith(result.out, "NPP_URLNotify").empty()) << result.out;
}

// Relative requests are resolved against the page's address, as WebKit resolves them, and the
// stream and the notification carry the resolved address; location.href and document.URL are
// the page's address. Without --page-url the page is its file's own file:// address.
TEST_F(HostTest, RelativeRequestsAreResolvedAgainstThePage) {
    const std::string page = m_site->url("/dir/page.html?x=1");
    const auto result =
        runPage(std::string(kEmbed) +
                    "console.log('page', location.href, document.URL === location.href, "
                    "document.location === location);\n"
                    "p.get('../small.txt');\n",
                {"--page-url", page});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "page " + page + " true true")) << result.out;
    const std::string resolved = m_site->url("/small.txt");
    EXPECT_EQ(linesStartingWith(result.out, "NPP_URLNotify").at(0),
              "NPP_URLNotify url=" + resolved + " reason=0 notifyData=0x1001")
        << result.out;
    EXPECT_EQ(m_site->hits("/small.txt"), 1u);

    const auto local = runPage("console.log('page', location.href);\n");
    EXPECT_EQ(local.exitCode, 0) << local.err;
    EXPECT_EQ(linesStartingWith(local.out, "page file:///").size(), 1u) << local.out;
}

// NPP_WriteReady is obeyed: nothing beyond what it allows, nothing while it answers 0, and a
// slow response still arrives whole.
TEST_F(HostTest, DeliveryStaysWithinWriteReady) {
    trickle("/data.bin", 20000, 20);
    const auto result = request("/data.bin", "p.setWriteReady(1000, 3);\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(linesStartingWith(result.out, "NPP_WriteReady 0").size(), 3u) << result.out;
    EXPECT_FALSE(contains(result.out, "beyond WriteReady")) << result.out;
    EXPECT_FALSE(contains(result.out, "out of order")) << result.out;
    EXPECT_EQ(linesStartingWith(result.out, "NPP_DestroyStream").at(0),
              "NPP_DestroyStream reason=0 bytes=100000");
}

// A plug-in that asks for the stream as a file gets the whole response in one, before the
// stream ends (with NP_ASFILE also piece by piece, with NP_ASFILEONLY only as the file).
TEST_F(HostTest, StreamsAsFileDeliverTheWholeFile) {
    for (const auto& [type, streamed] : {std::pair{3, 100000}, std::pair{4, 0}}) {
        const auto result =
            request("/data.bin", "p.setStreamType(" + std::to_string(type) + ");\n");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const auto calls = nppCalls(result.out);
        ASSERT_EQ(calls.size(), 10u) << result.out;
        EXPECT_EQ(calls[5], "NPP_StreamAsFile size=100000");
        EXPECT_EQ(calls[6], "NPP_DestroyStream reason=0 bytes=" + std::to_string(streamed));
    }
}

// NPN_DestroyStream by the plug-in stops the transfer: DestroyStream and URLNotify once each,
// with the plug-in's reason.
TEST_F(HostTest, PluginCancelsAStream) {
    trickle("/data.bin", 1000, 5);
    const auto result = request("/data.bin", "p.cancelAfter(1);\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto destroyed = linesStartingWith(result.out, "NPP_DestroyStream");
    const auto notified = linesStartingWith(result.out, "NPP_URLNotify");
    ASSERT_EQ(destroyed.size(), 1u) << result.out;
    ASSERT_EQ(notified.size(), 1u) << result.out;
    EXPECT_TRUE(destroyed[0].rfind("NPP_DestroyStream reason=2", 0) == 0) << destroyed[0];
    EXPECT_TRUE(contains(notified[0], "reason=2")) << notified[0];
}

// Ending the page with a request in flight: the stream ends with a network error before the
// instance, as in WebKit.
TEST_F(HostTest, ClosingThePageEndsStreamsBeforeTheInstance) {
    trickle("/data.bin", 100, 50);
    const auto result = request("/data.bin", "setTimeout(function() { host.exit(5); }, 300);\n");
    EXPECT_EQ(result.exitCode, 5) << result.err;
    const auto calls = nppCalls(result.out);
    ASSERT_EQ(calls.size(), 9u) << result.out;
    EXPECT_TRUE(calls[5].rfind("NPP_DestroyStream reason=1", 0) == 0) << calls[5];
    EXPECT_TRUE(contains(calls[6], "reason=1")) << calls[6];
    EXPECT_EQ(calls[7], "NPP_Destroy");
}

// --stream-costs: one line per stream when it ends, with what was delivered and what it cost;
// the plug-in's part is within the whole.
TEST_F(HostTest, StreamCostsAreWrittenPerStream) {
    const std::string costs = m_dir.file("costs.jsonl");
    const auto result =
        runPage(std::string(kEmbed) + "p.get('" + m_site->url("/data.bin") + "');\n",
                {"--stream-costs", costs});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = splitLines(quillmar::testing::readFile(costs));
    ASSERT_EQ(lines.size(), 1u) << quillmar::testing::readFile(costs);
    const std::string& line = lines[0];
    EXPECT_TRUE(contains(line, "\"url\":\"" + m_site->url("/data.bin") + "\"")) << line;
    EXPECT_TRUE(contains(line, "\"bytes\":100000,")) << line;
    EXPECT_TRUE(contains(line, "\"reason\":0,")) << line;
    const auto number = [&line](const std::string& key) {
        const auto at = line.find("\"" + key + "\":");
        return at == std::string::npos ? -1.0 : std::stod(line.substr(at + key.size() + 3));
    };
    EXPECT_GE(number("writes"), 1) << line;
    EXPECT_GE(number("plugin_cpu_s"), 0) << line;
    EXPECT_GE(number("wall_s"), 0) << line;
    // Both CPU figures come from the same accounting; the plug-in's calls lie inside the
    // window of the whole (rounding allowed).
    EXPECT_LE(number("plugin_cpu_s"), number("process_cpu_s") + 1e-4) << line;
}

// Script values cross both ways as NPAPI defines them: strings as UTF-8 bytes with their
// length (NUL and characters beyond the BMP included), whole numbers as int32, objects by
// reference; every string and object handed over is released by its receiver (the sanitizer
// build checks the memory, the plug-in's count the objects).
TEST_F(HostTest, ScriptValuesCrossWithTheirOwnership) {
    const auto result = runPage(std::string(R"(
function twice(s) { return s + s; }
function thrower() { throw new Error('page failure'); }
var keep = { name: 'kept' };
)") + kEmbed + R"(
console.log('describe', p.describe('\uD55C\u0000x'), p.describe('\uD83D\uDE00'), p.describe(3),
            p.describe(2.5), p.describe(true), p.describe(null), p.describe(undefined),
            p.describe(keep));
console.log('echo', p.echo('a\u0000b') === 'a\u0000b', p.echo(keep) === keep, p.echo(p) === p);
console.log('callPage', p.callPage('twice', '\uD55Cb'), p.callPage('missing'), p.callPage('thrower'));
console.log('answer', p.answer, 'answer' in p, 'get' in p, 'nothing' in p, typeof p.nothing);
console.log('identifiers', p.identifiers());
var made = p.makeObject();
console.log('objects', p.liveObjects(), made.liveObjects());
try { p.fail('boom'); } catch (e) { console.log('caught', e.message); }
try { p.echo(); } catch (e) { console.log('refused', e.message); }
console.log('evaluate', p.evaluate('6 * 7'));
)");
    EXPECT_EQ(result.exitCode, 1) << result.err;  // the page's thrower counts as a page error
    const auto has = [&](const std::string& line) {
        EXPECT_TRUE(contains(result.out, line + "\n")) << line << "\n" << result.out;
    };
    has("describe string:5:ed959c0078 string:4:f09f9880 int32:3 double:2.500000 bool:true null "
        "void object");
    has("echo true true true");
    has("callPage \xED\x95\x9C"
        "b\xED\x95\x9C"
        "b false false");
    has("answer 42 true true false undefined");
    has("identifiers true");
    has("objects 2 2");
    has("caught boom");
    has("refused Error calling method echo on NPObject.");
    has("evaluate 42");
    EXPECT_TRUE(contains(result.err, "page failure")) << result.err;
    EXPECT_EQ(nppCalls(result.out).back(), "NP_Shutdown live-objects=0");
    EXPECT_FALSE(contains(result.err, "still referenced")) << result.err;
    EXPECT_FALSE(contains(result.err, "not a live object")) << result.err;
}

// The browser's capabilities and identity as the plug-in asks for them.
TEST_F(HostTest, CapabilitiesAndUserAgentFollowTheOptions) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "embedded Mozilla/5.0 (Macintosh;"},
        {{"--user-agent", "TestBrowser/1.0"}, "embedded TestBrowser/1.0"},
        {{"--no-coregraphics"}, "no CoreGraphics\nembedded null"},
        {{"--no-cocoa"}, "no Cocoa\nembedded null"},
    };
    for (const auto& c : cases) {
        const auto result = runPage(
            std::string(kEmbed) + "console.log('embedded', p ? p.userAgent() : p);\n", c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(contains(result.out, c.expected)) << result.out;
        // A failed NPP_New leaves no instance to destroy.
        if (c.expected.find("null") != std::string::npos) {
            EXPECT_TRUE(linesStartingWith(result.out, "NPP_Destroy").empty()) << result.out;
        }
    }
}

// navigator.plugins describes each bundle from its Info.plist in WebKit's shape (no version,
// the MIME types through navigator.mimeTypes); NPN_ReloadPlugins sees a bundle added to the
// folder while the page runs.
TEST_F(HostTest, ReloadPluginsSeesAnAddedBundle) {
    namespace fs = std::filesystem;
    TempDir plugins;
    const fs::path original = fs::path(QUILLMAR_TEST_PLUGINS_DIR) / "QuillmarTest.plugin";
    fs::copy(original, plugins.file("QuillmarTest.plugin"), fs::copy_options::recursive);

    TempDir pageDir;
    const std::string page = pageDir.write("page.js", std::string(kEmbed) + R"(
var first = navigator.plugins[0];
var type = navigator.mimeTypes[0];
console.log('before', navigator.plugins.length, first.name, first.filename, first.version,
            first.description, first.length, first[0], type.type, type.suffixes,
            type.enabledPlugin.name, navigator.mimeTypes.length);
console.log('ready');
var poll = setInterval(function() {
    p.reload();
    if (navigator.plugins.length > 1) {
        console.log('after', navigator.plugins[0].filename, navigator.plugins[1].filename);
        clearInterval(poll);
    }
}, 20);
)");
    HostRun run;
    run.pluginsDir = plugins.path();
    quillmar::testing::ChildProcess host;
    ASSERT_TRUE(host.start(quillmar::testing::hostCommand(run, page)));
    std::string line;
    std::string before;
    while (host.readLine(line, std::chrono::seconds(30)) && line != "ready") before += line + "\n";
    ASSERT_EQ(line, "ready") << before;
    EXPECT_TRUE(contains(before,
                         "before 1 Quillmar Test QuillmarTest.plugin undefined Pins the "
                         "browser side of NPAPI in quillmar-host's tests 1 null "
                         "application/x-quillmar-test qmt Quillmar Test 1"))
        << before;
    fs::copy(original, plugins.file("Added.plugin"), fs::copy_options::recursive);
    const auto result = host.wait(std::chrono::seconds(60));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "after Added.plugin QuillmarTest.plugin")) << result.out;
}

// The plug-in's calls of the page's functions are shown to people on standard error, and the
// page's own definitions still run.
TEST_F(HostTest, PageCallbacksAreShownAndStillRun) {
    const auto result = runPage(R"(
function QM_setInstallStage(text) { console.log('page stage', text); }
function QM_complete() { console.log('page complete'); }
)" + std::string(kEmbed) + R"(
p.callPage('QM_setInstallList', '[{"name":"A","displayName":"Alpha","status":"ready"}]');
p.callPage('QM_setInstallStage', '1/3');
p.callPage('QM_setInstallProgress', 42);
p.callPage('QM_setInstallMessage', 'Completed...');
p.callPage('QM_complete');
)",
                                {"--confirm", "yes"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "page stage 1/3\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "page complete\n")) << result.out;
    // QM_setInstallProgress is not defined by the page: the call fails, the display shows it.
    EXPECT_TRUE(contains(result.out, "callPage QM_setInstallProgress ok=0")) << result.out;
    for (const char* shown : {"install list: 1 object: Alpha (ready)\n", "stage: 1/3\n",
                              "progress: 42%\n", "message: Completed...\n", "complete\n"}) {
        EXPECT_TRUE(contains(result.err, shown)) << shown << "\n" << result.err;
    }
}

// window.confirm answers from --confirm, and "no" when nobody can be asked.
TEST_F(HostTest, ConfirmAnswersFromTheOption) {
    const std::string page =
        std::string(kEmbed) + "console.log('answer', p.callPage('confirm', 'Go?'));\n";
    struct Case {
        std::vector<std::string> arguments;
        const char* answer;
    };
    for (const Case& c : {Case{{"--confirm", "yes"}, "true"}, Case{{"--confirm", "no"}, "false"},
                          Case{{}, "false"}}) {
        const auto result = runPage(page, c.arguments);
        EXPECT_TRUE(contains(result.out, std::string("answer ") + c.answer + "\n")) << result.out;
        EXPECT_TRUE(contains(result.err, std::string("confirm: Go? -> ") +
                                             (std::string(c.answer) == "true" ? "yes" : "no")))
            << result.err;
    }
}

// Timers and calls queued from another thread run on the page's thread, before the end.
TEST_F(HostTest, AsyncCallsAndTimersRunOnTheLoop) {
    const auto result = runPage(std::string(kEmbed) + "p.asyncCall();\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto lines = splitLines(result.out);
    const auto position = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    EXPECT_LT(position("async call"), position("NPP_Destroy")) << result.out;
    EXPECT_LT(position("timer"), position("NPP_Destroy")) << result.out;
}

// host.destroy ends an instance during the page; its script object then fails cleanly.
TEST_F(HostTest, DestroyedInstanceObjectsFailCleanly) {
    const auto result = runPage(std::string(kEmbed) + R"(
host.destroy(p);
setTimeout(function() {
    try { p.echo(1); } catch (e) { console.log('after destroy:', e.message); }
}, 10);
)");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto calls = nppCalls(result.out);
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[4], "NPP_Destroy");
    EXPECT_TRUE(contains(result.out,
                         "invalidate\nafter destroy: the plug-in object is no longer "
                         "available\n"))
        << result.out;
    EXPECT_EQ(calls.back(), "NP_Shutdown live-objects=0");
}

// The exit status tells how the page ended.
TEST_F(HostTest, ExitStatusSaysHowThePageEnded) {
    struct Case {
        std::string page;
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {"console.log('done');", {}, 0},
        {"host.exit(7);", {}, 7},
        {"throw new Error('broken page');", {}, 1},
        {"this is not JavaScript", {}, 1},
        {"setInterval(function() {}, 20);", {"--timeout", "0.3"}, 124},
        {"", {"--confirm", "maybe"}, 2},
    };
    for (const auto& c : cases) {
        const auto result = runPage(c.page, c.arguments);
        EXPECT_EQ(result.exitCode, c.status) << c.page << "\n" << result.err;
    }
    const auto missing = quillmar::testing::runProcess(
        {quillmar::testing::hostProgram(), "--page", m_dir.file("no-such-page.js")});
    // Input that cannot be used, not a bad command line: one line naming the file.
    EXPECT_EQ(missing.exitCode, 1) << missing.err;
    EXPECT_EQ(missing.err, "quillmar-host: " + m_dir.file("no-such-page.js") + ": no such file\n");
}

}  // namespace
