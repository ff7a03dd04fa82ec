#include "tools/catalog/CatalogCommand.h"

#include <iostream>

#include "common/ScopedTraceRedirect.h"
#include "platform/mac/quillmarutil.h"
#include "npapi/PluginInfoJson.h"
#include "tools/catalog/CatalogueRender.h"
#include "tools/catalog/CatalogueReport.h"
#include "manager/COpensslHelper.h"
#include "manager/SignatureCodes.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/Refusal.h"
#include "tools/sign/CatalogueCheck.h"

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

constexpr const char* kTool = "quillmar-catalog";

// Why the plug-in refuses the catalogue, in the words quillmar-sign uses; "" when it takes it.
// `document` is the XML: the file's text, or what the signature carries.
std::string pluginRefusal(const CatalogueReport& report, const std::string& document) {
    const SignatureCheck& signature = report.signature();
    if (signature.signedForm && signature.code != COpensslHelper::VERIFY_OK)
        return "the plug-in refuses its signature (code " + std::to_string(signature.code) + ": " +
               signatureCodeMeaning(signature.code) + ")";
    if (report.acceptedByPlugin()) return "";
    std::string why = sign::notCatalogueReason(document);
    if (why.empty()) why = sign::catalogueRefusal(document);
    return why.empty() ? "the plug-in refuses it" : why;
}

}  // namespace

int runShowCommand(const ShowArguments& options, std::ostream& out, std::ostream& err) {
    // The product code run below traces on standard output, which here carries the report.
    ScopedTraceRedirect quiet(nullptr);
    std::string text, reason;
    if (!cli::readInputFile(options.file, text, reason))
        return cli::refuseInput(err, kTool, options.file, reason);
    if (text.empty())
        return cli::refuseInput(err, kTool, options.file, "is empty, not a catalogue");

    std::vector<pluginInfo> plugins;
    const bool hasPlugins = options.plugins.has_value();
    if (hasPlugins) {
        std::string pluginsText;
        const std::string& pluginsPath = *options.plugins;
        if (!cli::readInputFile(pluginsPath, pluginsText, reason))
            return cli::refuseInput(err, kTool, pluginsPath, reason);
        try {
            plugins = parsePluginInfoJson(pluginsText);
        } catch (const PluginInfoJsonError& error) {
            return cli::refuseInput(err, kTool, pluginsPath,
                                    std::string("is not a plug-in list: ") + error.what());
        }
    }

    // The signed form is checked and its content parsed from memory, as the plug-in does.
    SignatureCheck signature;
    std::string signedContent;
    if (looksSigned(text)) {
        std::string rootPem;
        signature.root = options.root;
        if (!signature.root.empty() && !cli::readInputFile(signature.root, rootPem, reason))
            return cli::refuseInput(err, kTool, signature.root, reason);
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
    // The report shows what the plug-in would see; the status says whether it would take it, so
    // a site's script cannot publish a catalogue every customer refuses.
    out.flush();
    const std::string refusal = pluginRefusal(report, signature.signedForm ? signedContent : text);
    if (!refusal.empty()) return cli::refuseInput(err, kTool, options.file, refusal);
    return kExitOk;
}

}  // namespace quillmar::catalog
