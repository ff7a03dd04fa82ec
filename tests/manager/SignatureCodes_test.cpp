// The words for every code of the signature check: the tools print these and no others.
#include "manager/SignatureCodes.h"

#include <openssl/x509_vfy.h>

#include <gtest/gtest.h>

#include "manager/COpensslHelper.h"

namespace {

TEST(SignatureCodes, EveryCodeHasItsMeaning) {
    const struct {
        int code;
        const char* meaning;
    } cases[] = {
        {COpensslHelper::VERIFY_OK, "every signer verified"},
        {COpensslHelper::VERIFY_NOT_DER, "not a DER PKCS#7 structure"},
        {COpensslHelper::VERIFY_NOT_SIGNED, "no signer information (not signed data)"},
        {COpensslHelper::VERIFY_CHAIN_FAILED, "a signer's certificate is not in the message"},
        {COpensslHelper::VERIFY_CHAIN_FAILED + X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
         "a signer's chain did not verify: unable to get local issuer certificate"},
        {COpensslHelper::VERIFY_CHAIN_FAILED + X509_V_ERR_CERT_CHAIN_TOO_LONG,
         "a signer's chain did not verify: certificate chain too long"},
        {COpensslHelper::VERIFY_SIGNATURE_FAILED,
         "the message digest or the signature of a signer does not match"},
        // Nothing the check gives: no OpenSSL text is borrowed for it.
        {-1, "unknown code"},
        {50, "unknown code"},
        {COpensslHelper::VERIFY_SIGNATURE_FAILED + 1, "unknown code"},
    };
    for (const auto& c : cases) EXPECT_EQ(signatureCodeMeaning(c.code), c.meaning) << c.code;
}

}  // namespace
