#include "tools/catalog/CatalogCommand.h"

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/mac/quillmarutil.h"
#include "plugin/PluginInfoJson.h"
#include "tools/catalog/CatalogueRender.h"
#include "tools/catalog/CatalogueReport.h"
#include "tools/catalog/TemporaryFile.h"
#include "tools/catalog/TraceSilencer.h"

namespace quillmar::catalog {

namespace {

const char* const kShowUsage =
    "usage: quillmar-catalog show FILE [--json] [--root ROOT.pem] [--browser NAME/VERSION\n"
    "           [--os-name N] [--os-version V] [--system-type 32|64] [--plugins PLUGINS.json]]\n"
    "  Shows the header and every record of a catalogue, plain XML or signed (base64 PKCS#7,\n"
    "  checked against ROOT.pem or the root compiled into the plug-in). With --browser it\n"
    "  also shows which records apply to that browser on the given system (this computer's\n"
    "  where a value is not given), which are best, and with --plugins their install state.\n";

struct ShowOptions {
    std::string file;
    bool json = false;
    std::map<std::string, std::string> values;  // option name -> value
};

const char* const kValueOptions[] = {"--os-name",     "--os-version", "--browser",
                                     "--system-type", "--plugins",    "--root"};
// The options that describe the system and browser to judge for.
const char* const kJudgeOptions[] = {"--os-name", "--os-version", "--system-type", "--plugins"};

bool takesValue(const std::string& word) {
    for (const char* option : kValueOptions)
        if (word == option) return true;
    return false;
}

// Fills options; returns "" or what is wrong.
std::string parseArguments(const std::vector<std::string>& args, ShowOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--json") {
            options.json = true;
        } else if (takesValue(word)) {
            if (i + 1 >= args.size()) return word + " needs a value";
            options.values[word] = args[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            return "unknown option " + word;
        } else if (options.file.empty()) {
            options.file = word;
        } else {
            return "more than one file given";
        }
    }
    if (options.file.empty()) return "no catalogue file given";
    for (const char* option : kJudgeOptions) {
        if (options.values.count(option) && !options.values.count("--browser"))
            return std::string(option) + " needs --browser";
    }
    auto bits = options.values.find("--system-type");
    if (bits != options.values.end() && bits->second != "32" && bits->second != "64")
        return "--system-type takes 32 or 64";
    if (options.values.count("--browser") &&
        options.values["--browser"].find('/') == std::string::npos)
        return "--browser takes NAME/VERSION";
    return "";
}

std::string valueOr(const ShowOptions& options, const char* name, std::string fallback) {
    auto it = options.values.find(name);
    return it != options.values.end() ? it->second : fallback;
}

// The browser as the plug-in splits it: name before the first "/", version after it.
JudgedSystem judgedSystem(const ShowOptions& options) {
    JudgedSystem system;
    const std::string browser = options.values.at("--browser");
    const size_t slash = browser.find('/');
    system.browserName = browser.substr(0, slash);
    system.browserVersion = browser.substr(slash + 1);
    system.osName = valueOr(options, "--os-name", quillmarutil::getOSName());
    system.osVersion = valueOr(options, "--os-version", quillmarutil::getOSVersion());
    system.systemType = valueOr(options, "--system-type", quillmarutil::getSystemType());
    return system;
}

bool readWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

}  // namespace

int runShowCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ShowOptions options;
    const std::string problem = parseArguments(args, options);
    if (!problem.empty()) {
        err << "quillmar-catalog show: " << problem << "\n" << kShowUsage;
        return kExitUsage;
    }
    std::string text;
    if (!readWholeFile(options.file, text)) {
        err << "quillmar-catalog show: cannot read " << options.file << "\n";
        return kExitFailed;
    }

    std::vector<pluginInfo> plugins;
    const bool hasPlugins = options.values.count("--plugins") != 0;
    if (hasPlugins) {
        std::string pluginsText;
        const std::string& pluginsPath = options.values["--plugins"];
        if (!readWholeFile(pluginsPath, pluginsText)) {
            err << "quillmar-catalog show: cannot read " << pluginsPath << "\n";
            return kExitFailed;
        }
        try {
            TraceSilencer silence;
            plugins = parsePluginInfoJson(pluginsText);
        } catch (const PluginInfoJsonError& error) {
            err << "quillmar-catalog show: " << pluginsPath
                << " is not a plug-in list: " << error.what() << "\n";
            return kExitFailed;
        }
    }

    // The signed form is checked and its content loaded from a private temporary file, as the
    // plug-in does.
    SignatureCheck signature;
    std::unique_ptr<TemporaryFile> content;
    if (looksSigned(text)) {
        std::string rootPem;
        signature.root = valueOr(options, "--root", "");
        if (!signature.root.empty() && !readWholeFile(signature.root, rootPem)) {
            err << "quillmar-catalog show: cannot read " << signature.root << "\n";
            return kExitFailed;
        }
        std::string xml;
        signature.signedForm = true;
        signature.code = verifySignedCatalogue(text, rootPem, xml);
        content = std::make_unique<TemporaryFile>(xml);
        if (content->path().empty()) {
            err << "quillmar-catalog show: cannot write a temporary file\n";
            return kExitFailed;
        }
    }

    CatalogueReport report(content ? content->path() : options.file, options.file, signature);
    if (options.values.count("--browser"))
        report.judge(judgedSystem(options), hasPlugins ? &plugins : nullptr);
    if (options.json) {
        printCatalogueJson(report, out);
    } else {
        printCatalogueText(report, out);
    }
    return kExitOk;
}

}  // namespace quillmar::catalog
