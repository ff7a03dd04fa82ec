#include "tools/catalog/CatalogCommand.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/mac/quillmarutil.h"
#include "npapi/PluginInfoJson.h"
#include "tools/catalog/CatalogueRender.h"
#include "tools/catalog/CatalogueReport.h"
#include "tools/catalog/TemporaryFile.h"
#include "tools/catalog/TraceSilencer.h"

namespace quillmar::catalog {

namespace {

// The browser as the plug-in splits it: name before the first "/", version after it.
JudgedSystem judgedSystem(const ShowArguments& options) {
    JudgedSystem system;
    const std::string& browser = *options.browser;
    const size_t slash = browser.find('/');
    system.browserName = browser.substr(0, slash);
    system.browserVersion = browser.substr(slash + 1);
    system.osName = options.osName.value_or(quillmarutil::getOSName());
    system.osVersion = options.osVersion.value_or(quillmarutil::getOSVersion());
    system.systemType = options.systemType.value_or(quillmarutil::getSystemType());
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

int runShowCommand(const ShowArguments& options, std::ostream& out, std::ostream& err) {
    std::string text;
    if (!readWholeFile(options.file, text)) {
        err << "quillmar-catalog show: cannot read " << options.file << "\n";
        return kExitFailed;
    }

    std::vector<pluginInfo> plugins;
    const bool hasPlugins = options.plugins.has_value();
    if (hasPlugins) {
        std::string pluginsText;
        const std::string& pluginsPath = *options.plugins;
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
        signature.root = options.root;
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
    if (options.browser) report.judge(judgedSystem(options), hasPlugins ? &plugins : nullptr);
    if (options.json) {
        printCatalogueJson(report, out);
    } else {
        printCatalogueText(report, out);
    }
    return kExitOk;
}

}  // namespace quillmar::catalog
