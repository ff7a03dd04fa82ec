/*
 * Signs content as base64 DER PKCS#7 with the signer of one of two test chains, each built once on
 * first use. Only the trusted chain's root is handed to the plug-in, through ROOT_CERT.
 */
#include "tests/manager/SignedCatalogue.h"

#include "manager/COpensslHelper.h"
#include "tests/support/TestPki.h"

namespace {

struct Chain {
    TestPki::Identity root;
    TestPki::Identity signer;
    std::string rootPem;

    explicit Chain(const std::string& name)
        : root(TestPki::makeRoot(name + " Root")),
          signer(TestPki::makeIssued(name + " Signer", root)),
          rootPem(TestPki::certPem(root.cert.get())) {}
};

std::string signedBase64(const std::string& content, const Chain& chain) {
    const std::string der = TestPki::signDer(content, chain.signer);
    COpensslHelper openssl;
    return openssl.Base64Encode(reinterpret_cast<const unsigned char*>(der.data()),
                                static_cast<int>(der.size()));
}

}  // namespace

std::string signWithTrustedSigner(const std::string& content) {
    static const Chain trusted("Trusted");
    // The pointer stays valid because trusted is a static that lives to program end and its
    // rootPem never changes.
    ROOT_CERT = trusted.rootPem.c_str();
    return signedBase64(content, trusted);
}

std::string signWithStranger(const std::string& content) {
    static const Chain stranger("Stranger");
    return signedBase64(content, stranger);
}
