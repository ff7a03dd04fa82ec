#include "tools/catalog/CatalogCommand.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "common/ScopedTraceRedirect.h"
#include "platform/mac/quillmarutil.h"
#include "npapi/PluginInfoJson.h"
#include "tools/catalog/CatalogueRender.h"
#include "tools/catalog/CatalogueReport.h"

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
    // The product code run below traces on standard output, which here carries the report.
    ScopedTraceRedirect quiet(nullptr);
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
            plugins = parsePluginInfoJson(pluginsText);
        } catch (const PluginInfoJsonError& error) {
            err << "quillmar-catalog show: " << pluginsPath
                << " is not a plug-in list: " << error.what() << "\n";
            return kExitFailed;
        }
    }

    // The signed form is checked and its content parsed from memory, as the plug-in does.
    SignatureCheck signature;
    std::string signedContent;
    if (looksSigned(text)) {
        std::string rootPem;
        signature.root = options.root;
        if (!signature.root.empty() && !readWholeFile(signature.root, rootPem)) {
            err << "quillmar-catalog show: cannot read " << signature.root << "\n";
            return kExitFailed;
        }
        signature.signedForm = true;
        signature.code = verifySignedCatalogue(text, rootPem, signedContent);
    }

    CatalogueReport report(options.file, signature, signedContent);
    if (options.browser) report.judge(judgedSystem(options), hasPlugins ? &plugins : nullptr);
    if (options.json) {
        printCatalogueJson(report, out);
    } else {
        printCatalogueText(report, out);
    }
    return kExitOk;
}

}  // namespace quillmar::catalog
