/*
 * Signs catalogue text with the demo key and certificate from the build's PKI directory, then
 * base64-encodes the DER result, which is the form a page passes as axinfo.
 */
#include "tests/e2e/DemoSigner.h"

#include <stdexcept>

#include "manager/COpensslHelper.h"
#include "tools/sign/CatalogueSigner.h"

namespace quillmar::e2e {

std::string signWithDemoSigner(const std::string& content) {
    const std::string pki = QUILLMAR_E2E_PKI_DIR;
    const auto result =
        sign::signCatalogue({pki + "/signer-key.pem", pki + "/signer-cert.pem", ""}, content);
    // A failed signing throws, so a scenario stops in its setup instead of going on with unsigned
    // data.
    if (!result.ok) throw std::runtime_error("the demo signer did not sign: " + result.error);
    return result.der;
}

std::string base64(const std::string& bytes) {
    if (bytes.empty()) return "";
    return COpensslHelper().Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<int>(bytes.size()));
}

std::string demoSignedAxinfo(const std::string& content) {
    return base64(signWithDemoSigner(content));
}

}  // namespace quillmar::e2e
