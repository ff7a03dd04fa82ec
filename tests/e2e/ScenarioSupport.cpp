/*
 * Helpers shared by the end-to-end scenarios. Catalogue content is signed with the demo signer key
 * and certificate from the build's PKI folder, then base64-encoded as the page passes it.
 * quillmar-site is started over a folder, its recorded report lines are parsed from JSON into
 * Report values, and text is turned into a JavaScript string literal. Failing to sign or to start
 * throws std::runtime_error, while a report line that fails to parse only fails the current test.
 */
#include "tests/e2e/ScenarioSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "manager/COpensslHelper.h"
#include "tools/sign/CatalogueSigner.h"

namespace quillmar::e2e {

std::string signWithDemoSigner(const std::string& content) {
    const std::string pki = QUILLMAR_E2E_PKI_DIR;
    const auto result =
        sign::signCatalogue({pki + "/signer-key.pem", pki + "/signer-cert.pem", ""}, content);
    // Throwing stops the scenario with the signer's own error text instead of handing an empty DER
    // on to the page.
    if (!result.ok) throw std::runtime_error("the demo signer did not sign: " + result.error);
    return result.der;
}

std::string base64(const std::string& bytes) {
    // Empty input gives "" without calling the encoder.
    if (bytes.empty()) return "";
    return COpensslHelper().Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<int>(bytes.size()));
}

std::string demoSignedAxinfo(const std::string& content) {
    return base64(signWithDemoSigner(content));
}

std::unique_ptr<site::SiteServer> startSite(const std::string& root) {
    std::filesystem::create_directories(root);
    site::SiteOptions options;
    options.root = root;
    auto site = std::make_unique<site::SiteServer>(options);
    // Any result of zero or below counts as a failed start.
    if (site->start() <= 0) throw std::runtime_error("quillmar-site did not start");
    return site;
}

std::vector<Report> siteReports(const site::SiteServer& site) {
    std::vector<Report> found;
    for (const auto& line : site.reports()) {
        Json::Value value;
        std::istringstream in(line);
        // EXPECT rather than ASSERT: a bad line is printed and fails the test, yet a Report is
        // still built from whatever was parsed.
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr)) << line;
        Report report;
        report.kind = value["report"].asString();
        report.query = value["query"].asString();
        for (const auto& name : value["fields"].getMemberNames()) {
            const Json::Value& field = value["fields"][name];
            // Non-string values are kept as their styled JSON text, so every field can be compared
            // as a string.
            report.fields[name] = field.isString() ? field.asString() : field.toStyledString();
        }
        // The message stays empty when it is absent or not a string, as on client reports.
        if (value["message"].isString()) report.message = value["message"].asString();
        found.push_back(report);
    }
    return found;
}

std::string jsString(const std::string& text) {
    std::string literal = "\"";
    // Bytes are read as unsigned char, so UTF-8 bytes of 0x80 and above are copied unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            literal += escaped;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

}  // namespace quillmar::e2e
