/*
 * Turns a VerifyPkcs7 result code into a few words: each fixed code has its own phrase, and any
 * code strictly between the chain-failure and signature-failure values is a chain failure that
 * also carries an OpenSSL certificate error.
 */
#include "manager/SignatureCodes.h"

#include <openssl/x509.h>

#include "manager/COpensslHelper.h"

std::string signatureCodeMeaning(int code) {
    switch (code) {
        case COpensslHelper::VERIFY_OK:
            return "every signer verified";
        case COpensslHelper::VERIFY_NOT_DER:
            return "not a DER PKCS#7 structure";
        case COpensslHelper::VERIFY_NOT_SIGNED:
            return "no signer information (not signed data)";
        case COpensslHelper::VERIFY_SIGNATURE_FAILED:
            return "the message digest or the signature of a signer does not match";
        case COpensslHelper::VERIFY_CHAIN_FAILED:
            return "a signer's certificate is not in the message";
        default:
            break;
    }
    // Such a code is VERIFY_CHAIN_FAILED plus the certificate error, so subtracting the chain
    // value gives the number OpenSSL's error text expects; a code outside every case reads
    // "unknown code".
    if (code > COpensslHelper::VERIFY_CHAIN_FAILED &&
        code < COpensslHelper::VERIFY_SIGNATURE_FAILED)
        return std::string("a signer's chain did not verify: ") +
               X509_verify_cert_error_string(code - COpensslHelper::VERIFY_CHAIN_FAILED);
    return "unknown code";
}
