// The tools people run answer alike: --help and --version on standard output with status 0,
// the version being the bundle's own; a bad command line as one line on standard error, naming
// what was wrong and where the usage is, with status 2 and nothing else done.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/ChildProcess.h"
#include "platform/services/PlistFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using quillmar::testing::ProcessResult;

// One tool under test: the name it must print in usage and messages, and the path of the built
// program to run.
struct Tool {
    const char* name;
    const char* program;
};

const Tool kHost{"quillmar-host", QUILLMAR_HOST_PROGRAM};
const Tool kSite{"quillmar-site", QUILLMAR_SITE_PROGRAM};
const Tool kSign{"quillmar-sign", QUILLMAR_SIGN_PROGRAM};
const Tool kCatalog{"quillmar-catalog", QUILLMAR_CATALOG_PROGRAM};
const Tool kSysinfo{"quillmar-sysinfo", QUILLMAR_SYSINFO_PROGRAM};
const Tool kReports{"quillmar-reports", QUILLMAR_REPORTS_PROGRAM};
#ifdef QUILLMAR_BROWSER_PROGRAM
const Tool kBrowser{"quillmar-browser", QUILLMAR_BROWSER_PROGRAM};
// Every tool here must also appear in the tool reference; ReadmeShowsTheRealHelp counts them
// against this array.
const Tool kTools[] = {kHost, kSite, kSign, kCatalog, kSysinfo, kReports, kBrowser};
#else
// Built without QtWebKit: there is no quillmar-browser to ask.
const Tool kTools[] = {kHost, kSite, kSign, kCatalog, kSysinfo, kReports};
#endif

// Takes the arguments by value so the program path can be put in front without changing the
// caller's vector; each run is limited to 30 seconds.
ProcessResult run(const Tool& tool, std::vector<std::string> args) {
    args.insert(args.begin(), tool.program);
    // A bad command line must stop the tool at once; quillmar-site would otherwise serve on, and
    // quillmar-browser would start a display of its own (none is given) and load the page.
    return quillmar::testing::runProcess(args, {{"DISPLAY", ""}}, {}, std::chrono::seconds(30));
}

// A readable form of the call for SCOPED_TRACE, for example "quillmar-host --page p.js".
std::string describe(const Tool& tool, const std::vector<std::string>& args) {
    std::string text = tool.name;
    for (const std::string& arg : args) text += " " + arg;
    return text;
}

TEST(ToolCommandLine, HelpAndVersionExitZero) {
    // The expected version comes from the bundle's Info.plist, so the tools are checked against
    // the bundle rather than a number written here.
    const auto version =
        macos::plistStringValue(QUILLMAR_BUNDLE_INFO_PLIST, "CFBundleShortVersionString");
    ASSERT_TRUE(version);
    // The short version and the build version must be the same string, so there is only one
    // version a tool could print.
    EXPECT_EQ(macos::plistStringValue(QUILLMAR_BUNDLE_INFO_PLIST, "CFBundleVersion"), version);

    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        // The long and the short help flag must behave the same.
        for (const char* help : {"--help", "-h"}) {
            const ProcessResult result = run(tool, {help});
            EXPECT_EQ(result.exitCode, 0) << result.err;
            // Help must name the tool after "Usage: " and mention --version, with nothing on
            // standard error.
            EXPECT_NE(result.out.find(std::string("Usage: ") + tool.name), std::string::npos)
                << result.out;
            EXPECT_NE(result.out.find("--version"), std::string::npos) << result.out;
            EXPECT_EQ(result.err, "");
        }
        const ProcessResult shown = run(tool, {"--version"});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        // --version prints exactly the tool's name, one space, the version and a newline.
        EXPECT_EQ(shown.out, std::string(tool.name) + " " + *version + "\n");
        EXPECT_EQ(shown.err, "");
    }

    // A subcommand's help is its own usage.
    const struct {
        Tool tool;
        const char* command;
        const char* option;
    } subcommands[] = {
        {kSign, "sign", "--key"},        {kSign, "verify", "--root"},  {kCatalog, "xml", "--json"},
        {kCatalog, "show", "--browser"}, {kCatalog, "digest", "FILE"},
    };
    // A subcommand's help must start its usage with the tool and the subcommand, and name one
    // option or argument that only that subcommand takes.
    for (const auto& sub : subcommands) {
        const ProcessResult result = run(sub.tool, {sub.command, "--help"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string usage = std::string("Usage: ") + sub.tool.name + " " + sub.command;
        EXPECT_NE(result.out.find(usage), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(sub.option), std::string::npos) << result.out;
    }
}

TEST(ToolCommandLine, BadCommandLineIsOneLineAndStatusTwo) {
    const struct {
        Tool tool;
        std::vector<std::string> args;
        // Only this fragment has to appear somewhere in the line, so a case can name the offending
        // option without giving the whole wording.
        const char* complaint;  // the part of the line that says what was wrong
        const char* usage;      // the command whose --help the line points at
    } cases[] = {
        // unknown option
        {kHost,
         {"--page", "p.js", "--colour", "red"},
         "unexpected arguments: --colour red",
         "quillmar-host"},
        {kSite, {"--bogus"}, "unexpected argument: --bogus", "quillmar-site"},
        {kSign,
         {"sign", "--fast", "--key", "k", "--cert", "c", "f"},
         "--fast",
         "quillmar-sign sign"},
        {kCatalog, {"show", "f", "--verbose"}, "--verbose", "quillmar-catalog show"},
        {kSysinfo, {"--bogus"}, "unexpected argument: --bogus", "quillmar-sysinfo"},
        {kSysinfo, {"extra"}, "unexpected argument: extra", "quillmar-sysinfo"},
        {kReports, {"--bogus"}, "unexpected argument: --bogus", "quillmar-reports"},
        // missing value
        {kHost, {"--page"}, "--page", "quillmar-host"},
        {kHost, {"--page", "p.js", "--timeout"}, "--timeout", "quillmar-host"},
        {kSite, {"--port"}, "--port", "quillmar-site"},
        {kReports, {"--database"}, "--database", "quillmar-reports"},
        {kSign, {"verify", "s.txt", "--root"}, "--root", "quillmar-sign verify"},
        {kCatalog, {"show", "f", "--browser"}, "--browser", "quillmar-catalog show"},
        // missing command, required option or file
        {kSign, {}, "no command given (one of: sign, verify)", "quillmar-sign"},
        {kCatalog, {"list"}, "unknown command \"list\"", "quillmar-catalog"},
        {kCatalog, {"digest"}, "FILE is required", "quillmar-catalog digest"},
        {kSign, {"sign", "--key", "k", "f"}, "--cert is required", "quillmar-sign sign"},
        {kHost, {}, "--page is required", "quillmar-host"},
        // number out of range or not a number
        {kHost, {"--page", "p.js", "--timeout", "1000001"}, "--timeout", "quillmar-host"},
        {kHost, {"--page", "p.js", "--timeout", "nan"}, "--timeout", "quillmar-host"},
        {kHost, {"--page", "p.js", "--stall-timeout", "-1"}, "--stall-timeout", "quillmar-host"},
        {kHost, {"--page", "p.js", "--stall-timeout", "1.5"}, "--stall-timeout", "quillmar-host"},
        {kSite, {"--port", "65536"}, "--port", "quillmar-site"},
        {kSite, {"--port", "-1"}, "--port", "quillmar-site"},
        {kReports, {"--port", "65536"}, "--port", "quillmar-reports"},
        {kReports, {"--threads", "0"}, "--threads", "quillmar-reports"},
        {kReports, {"--dashboard", "127.0.0.1"}, "is not ADDR:PORT", "quillmar-reports"},
        {kReports, {"--dashboard", "127.0.0.1:65536"}, "is not ADDR:PORT", "quillmar-reports"},
        {kSite, {"--status", "/a=600"}, "--status", "quillmar-site"},
        {kSite, {"--drop", "/a=-1"}, "--drop", "quillmar-site"},
        {kSite, {"--trickle", "/a=2000000/5"}, "--trickle", "quillmar-site"},
        {kSite, {"--trickle", "/a=16/60001"}, "--trickle", "quillmar-site"},
        {kSign,
         {"sign", "--key", "k", "--cert", "c", "--expire-days", "36501", "f"},
         "--expire-days",
         "quillmar-sign sign"},
        {kSign,
         {"sign", "--key", "k", "--cert", "c", "--expire-days", "0", "f"},
         "--expire-days",
         "quillmar-sign sign"},
        // a value out of its set
        {kHost, {"--page", "p.js", "--confirm", "maybe"}, "--confirm", "quillmar-host"},
        {kCatalog,
         {"show", "f", "--browser", "a/1", "--system-type", "16"},
         "--system-type",
         "quillmar-catalog show"},
        {kCatalog,
         {"show", "f", "--plugins", "p.json"},
         "--plugins requires --browser",
         "quillmar-catalog show"},
#ifdef QUILLMAR_BROWSER_PROGRAM
        {kBrowser, {"http://x/", "--no-such-option"}, "--no-such-option", "quillmar-browser"},
        {kBrowser, {"http://x/", "--timeout"}, "--timeout", "quillmar-browser"},
        {kBrowser, {}, "a page address or --export-plugins DIR is required", "quillmar-browser"},
        {kBrowser,
         {"http://x/", "--export-plugins", "d"},
         "--export-plugins takes no page address",
         "quillmar-browser"},
        {kBrowser, {"http://x/", "--timeout", "-1"}, "--timeout", "quillmar-browser"},
        {kBrowser, {"http://x/", "--timeout", "86401"}, "--timeout", "quillmar-browser"},
        {kBrowser, {"http://x/", "--timeout", "soon"}, "--timeout", "quillmar-browser"},
        {kBrowser, {"http://x/", "--timeout", "nan"}, "--timeout", "quillmar-browser"},
        {kBrowser, {"http://x/", "--confirm", "maybe"}, "--confirm", "quillmar-browser"},
        {kBrowser,
         {"http://x/", "--bridge", "/nonexistent/bridge.so"},
         "--bridge",
         "quillmar-browser"},
        {kBrowser,
         {"http://x/", "--bridge", QUILLMAR_TOOLS_DOC},
         "is not a shared object (ELF)",
         "quillmar-browser"},
        {kBrowser, {"not a url"}, "\"not a url\" is not an address to load", "quillmar-browser"},
        {kBrowser,
         {"http://x/", "--screenshot", "/nonexistent/x.png"},
         "the folder /nonexistent does not exist",
         "quillmar-browser"},
        {kBrowser,
         {"http://x/", "--screenshots", "/nonexistent/shot"},
         "the folder /nonexistent does not exist",
         "quillmar-browser"},
        {kBrowser,
         {"--export-plugins", "d", "--bridge", QUILLMAR_TOOLS_DOC},
         "is not a shared object (ELF)",
         "quillmar-browser"},
#endif
    };
    // Every case must end before doing anything: status 2, no standard output and a single line on
    // standard error.
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.tool, c.args));
        const ProcessResult result = run(c.tool, c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        const std::string& line = result.err;
        // Exactly one newline that is also the last character means the whole error output is one
        // line.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(line.back(), '\n');
        // rfind with position 0 is a starts-with test: the line must open with "NAME: ".
        EXPECT_EQ(line.rfind(std::string(c.tool.name) + ": ", 0), 0u) << line;
        EXPECT_NE(line.find(c.complaint), std::string::npos) << line;
        // The line must end by pointing at the --help of the command whose usage was broken, for
        // example "; run 'quillmar-sign sign --help' for the usage".
        EXPECT_NE(line.find(std::string("; run '") + c.usage + " --help' for the usage\n"),
                  std::string::npos)
            << line;
    }
}

// A self-signed certificate and its key made by the openssl command, with this extended key
// usage; the paths of the two PEM files.
std::pair<std::string, std::string> makeCertificate(const quillmar::testing::TempDir& dir,
                                                    const std::string& name,
                                                    const std::string& usage) {
    // Both PEM files go into the test's temporary folder, named after `name`.
    const std::string key = dir.file(name + "-key.pem"), cert = dir.file(name + ".pem");
    // openssl makes a P-256 EC key without a passphrase (-nodes) and a self-signed certificate
    // valid for two days, with the extended key usage given by the caller.
    const ProcessResult made = quillmar::testing::runProcess(
        {posix::systemProgramPath("openssl"), "req", "-x509", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", cert, "-subj", "/CN=" + name,
         "-days", "2", "-addext", "extendedKeyUsage=" + usage});
    // EXPECT rather than ASSERT, because ASSERT_* can only be used in functions returning void and
    // this one returns the paths.
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return {key, cert};
}

// Input a tool cannot use: one line on standard error naming the file and the reason, status 1,
// nothing on standard output, nothing done (no site served, no page loaded, nothing signed).
TEST(ToolCommandLine, BadInputIsOneLineAndStatusOne) {
    quillmar::testing::TempDir dir;
    const std::string folder = dir.path();
    const std::string missing = dir.file("missing.xml");
    // An empty file, for the "is empty, not a catalogue" cases.
    const std::string empty = dir.write("empty.xml", "");
    // The length is passed explicitly because the bytes contain a NUL; built from the literal
    // alone the string would stop there.
    const std::string binary = dir.write("random.bin", std::string("\x1f\x8b\x08\0\xff\x01", 6));
    // A small valid catalogue for sign to accept and for digest to read.
    const std::string catalogue =
        dir.write("catalogue.xml",
                  "<?xml version=\"1.0\"?>\n<MacPluginInstallInfo><version>2.2</version>"
                  "<object><objectName>A</objectName></object></MacPluginInstallInfo>\n");
    // A server-auth certificate: sign must refuse it as not meant for S/MIME, and as a --root it
    // vouches for no one who signed foreign.txt.
    const auto [serverKey, serverCert] = makeCertificate(dir, "server", "serverAuth");
    // An email-protection certificate, which sign accepts, so its output can be saved and shown
    // against the wrong root.
    const auto [signerKey, signerCert] = makeCertificate(dir, "signer", "emailProtection");
    // Signed by a signer the root given to show does not vouch for: code 320.
    const ProcessResult signedText =
        run(kSign, {"sign", "--key", signerKey, "--cert", signerCert, catalogue});
    // The bad-input cases below depend on this signature, so the test stops if signing fails.
    ASSERT_EQ(signedText.exitCode, 0) << signedText.err;
    const std::string foreign = dir.write("foreign.txt", signedText.out);

    const struct {
        Tool tool;
        std::vector<std::string> args;
        // Everything the error line must start with after "NAME: ".
        std::string line;  // the whole line but the end
    } cases[] = {
        {kSign,
         {"sign", "--key", signerKey, "--cert", signerCert, folder},
         folder + ": is a folder, not a file"},
        {kSign, {"verify", "--root", signerCert, folder}, folder + ": is a folder, not a file"},
        {kSign,
         {"sign", "--key", signerKey, "--cert", signerCert, "--expire-days", "9", empty},
         empty + ": is empty, not a catalogue"},
        {kSign,
         {"sign", "--key", signerKey, "--cert", signerCert, "--expire-days", "9", binary},
         binary + ": holds binary data, not a catalogue"},
        {kSign,
         {"sign", "--key", serverKey, "--cert", serverCert, catalogue},
         serverCert + ": is not meant for S/MIME signing: the plug-in refuses what it signs "
                      "(--force signs it anyway)"},
        {kCatalog, {"show", empty}, empty + ": is empty, not a catalogue"},
        {kCatalog,
         {"show", binary},
         binary + ": the plug-in refuses its signature (code 100: not a DER PKCS#7 structure)"},
        {kCatalog, {"show", folder}, folder + ": is a folder, not a file"},
        {kCatalog,
         {"show", foreign, "--root", serverCert},
         foreign + ": the plug-in refuses its signature (code 3"},
        {kCatalog, {"xml", missing}, missing + ": no such file"},
        {kCatalog, {"xml", folder}, folder + ": is a folder, not a file"},
        {kCatalog, {"digest", catalogue, folder}, folder + ": is a folder, not a file"},
        {kCatalog,
         {"make", dir.file("none"), "--base-url", "https://a/"},
         dir.file("none") + ": no such folder"},
        {kSite, {"--root", "/nonexistent"}, "/nonexistent: no such folder"},
        {kSite, {"--root", catalogue}, catalogue + ": is not a folder"},
        {kSite,
         {"--reports", dir.file("none/reports.jsonl")},
         dir.file("none/reports.jsonl") + ": cannot be opened to append reports"},
        {kHost, {"--page", folder}, folder + ": is a folder, not a file"},
        {kHost, {"--page", missing}, missing + ": no such file"},
    };
    // Every case must fail with status 1 and give its reason on exactly one line that begins with
    // the tool name, the file and the reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.tool, c.args));
        const ProcessResult result = run(c.tool, c.args);
        EXPECT_EQ(result.exitCode, 1);
        // show prints what it read before it says no
        if (c.tool.name != std::string("quillmar-catalog") || c.args[0] != "show") {
            EXPECT_EQ(result.out, "");
        }
        const std::string expected = std::string(c.tool.name) + ": " + c.line;
        // A starts-with check, so a case may give only the start of the message, as the foreign
        // signature case does with "(code 3".
        EXPECT_EQ(result.err.rfind(expected, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }

    // Two faults, two sentences: a port taken by someone else is not a reports file.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 after zeroing the address lets the kernel choose a free loopback port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    // getsockname reads back the port the kernel chose, which is still held by this listening
    // socket.
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    // quillmar-site is started on that port while it is taken, so its attempt to listen must fail.
    const ProcessResult busy = run(kSite, {"--port", port});
    ::close(taken);
    EXPECT_EQ(busy.exitCode, 1);
    // The busy port gets its own message about listening, not the wording of an unusable reports
    // file.
    EXPECT_EQ(busy.err, "quillmar-site: cannot listen on 127.0.0.1:" + port +
                            ": the port is in use or not allowed\n");
}

// Each "$ TOOL ... --help" shown in a text block of the tool reference, with the lines it shows.
std::vector<std::pair<std::string, std::string>> documentedHelpBlocks() {
    // Reads the tool reference line by line; lines outside ```text blocks are ignored.
    std::ifstream reference(QUILLMAR_TOOLS_DOC);
    std::vector<std::pair<std::string, std::string>> blocks;
    bool inText = false;
    for (std::string line; std::getline(reference, line);) {
        if (line.rfind("```", 0) == 0) {
            // A fence opens a block only when it is exactly "```text" and no block is open; any
            // fence inside an open block closes it, so "```cpp" never opens one and the "```"
            // after "```text" closes it.
            inText = !inText && line == "```text";
        } else if (inText && line.rfind("$ quillmar-", 0) == 0) {
            // substr(2) drops the "$ " prompt, leaving the command to run, such as "quillmar-host
            // --help".
            blocks.push_back({line.substr(2), ""});
        } else if (inText && !blocks.empty()) {
            // Every other line inside a text block joins the output of the most recent command,
            // newline restored.
            blocks.back().second += line + "\n";
        }
    }
    return blocks;
}

// The text as the tool reference writes it: no trailing blanks, the build folder as /path/to/build.
std::string asTheReferenceShowsIt(const std::string& text) {
    // Normalises both the reference and the real output the same way, so only differences in
    // content remain.
    std::string shown, line;
    std::istringstream lines(text);
    const std::string build = QUILLMAR_BUILD_FOLDER;
    while (std::getline(lines, line)) {
        // Replaces every occurrence of the build folder, not just the first, on each line.
        for (auto at = line.find(build); at != std::string::npos; at = line.find(build))
            line.replace(at, build.size(), "/path/to/build");
        // On a line of only spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        shown += line + "\n";
    }
    while (shown.size() > 1 && shown.compare(shown.size() - 2, 2, "\n\n") == 0) shown.pop_back();
    return shown;
}

TEST(ToolCommandLine, ReadmeShowsTheRealHelp) {
    std::map<std::string, Tool> byName;
    // Documented commands are looked up by the tool name they start with.
    for (const Tool& tool : kTools) byName.emplace(tool.name, tool);
    std::map<std::string, int> shownTools;
    for (const auto& [command, shown] : documentedHelpBlocks()) {
        SCOPED_TRACE(command);
        std::istringstream words(command);
        std::string name, word;
        // The first word of the documented command is the tool, the rest are its arguments.
        words >> name;
#ifndef QUILLMAR_BROWSER_PROGRAM
        // Without the browser built, its documented blocks have nothing to run.
        if (name == "quillmar-browser") continue;
#endif
        std::vector<std::string> args;
        while (words >> word) args.push_back(word);
        const auto tool = byName.find(name);
        // A documented command naming a tool that is not in kTools fails the test.
        ASSERT_NE(tool, byName.end());
        ++shownTools[name];
        const ProcessResult result = run(tool->second, args);
        // Each documented command must succeed and print exactly what the reference shows.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(asTheReferenceShowsIt(shown), asTheReferenceShowsIt(result.out));
    }
    // Every tool must have at least one documented help block.
    EXPECT_EQ(shownTools.size(), std::size(kTools));
}

}  // namespace
