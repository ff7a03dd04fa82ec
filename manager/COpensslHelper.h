#pragma once
// Hash and signature primitives over OpenSSL: file digests, hex and base64, and the check of a
// PKCS#7 signed message against the one root certificate compiled into the plug-in.
#include <string>
#include <vector>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

// The compiled-in trust anchor: NUL-terminated PEM text of the deployment's root certificate.
// A pointer rather than an array so that tests can check messages against a root of their own.
extern const char* ROOT_CERT;

// The store's verify callback of the signature check. Validity periods are ignored on purpose
// (stored signed catalogues rely on it) below depth 6; any error at depth 6 or more becomes
// X509_V_ERR_CERT_CHAIN_TOO_LONG. Chain errors are traced on standard output.
int verify_callback(int ok, X509_STORE_CTX* ctx);

class COpensslHelper {
public:
    // Result codes of VerifyPkcs7 and verify_PKCS7.
    enum {
        VERIFY_OK = 0,
        VERIFY_NOT_DER = 100,
        VERIFY_NOT_SIGNED = 200,
        VERIFY_CHAIN_FAILED = 300,  // plus the X509_V_ERR_* of the chain check, 0 if no cert
        VERIFY_SIGNATURE_FAILED = 400,
    };

    COpensslHelper() {}
    ~COpensslHelper() {}

    // Lower-case hex digest of the file; "" when the algorithm is unknown. A file that cannot
    // be read counts as empty.
    std::string HashFile(const std::string& algorithm, const std::string& path);
    // The file's lower-case hex digests for each algorithm, in the order asked, from a single
    // read of the file. An unknown algorithm gives "" in its place (with the HashFile trace
    // line); a file that cannot be read counts as empty, as for HashFile.
    std::vector<std::string> HashFileDigests(const std::vector<std::string>& algorithms,
                                             const std::string& path);
    // Whether the file's digest equals expectedHex, ignoring case.
    bool VerifyHash(const std::string& algorithm, const std::string& path,
                    const std::string& expectedHex);

    std::string HexEncode(const unsigned char* data, int length);
    // Lines of 64 characters separated by "\n", none at the end; "" for no bytes.
    std::string Base64Encode(const unsigned char* data, int length);
    // Ignores "\r" and "\n"; invalid input yields what decoded before the error.
    std::string Base64Decode(const std::string& text);

    // Checks a base64 PKCS#7 signed message against ROOT_CERT. content receives the signed
    // content whatever the outcome: use it only when the code is VERIFY_OK.
    int VerifyPkcs7(const std::string& base64, std::string& content);
    // The check on DER bytes against store. *signers receives a new list (free it with
    // sk_X509_pop_free(..., X509_free)) of the verified signers' certificates once the message
    // is known to carry signers, null before that.
    int verify_PKCS7(const unsigned char* der, int length, X509_STORE* store,
                     STACK_OF(X509) * *signers, std::string& content);
    // A new certificate from PEM text; null when it does not parse.
    X509* load_X509_PEM(const char* pem);
};
