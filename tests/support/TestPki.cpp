/*
 * Builds certificates and PKCS#7 signed messages in memory with OpenSSL for tests. makeRoot and
 * makeIssued both go through make, which fills an X.509 v3 certificate, adds CA or signer
 * extensions and signs it with the issuer's key, or with its own key when there is no issuer. sign
 * starts an unfinished PKCS#7 structure, adds each signer, then finalises it over the content;
 * toDer turns the result into bytes, and signDer chains the two for a single signer. One serial
 * counter is shared by every certificate made in the process. A failure of any call checked with
 * abort ends the test program instead of returning an error.
 */
#include "tests/support/TestPki.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace TestPki {
namespace {

// Next serial number: each certificate takes the current value and increments it, so certificates
// made in one run get 1, 2, 3 and so on.
long g_serial = 1;

// A fresh EC key on the P-256 curve, owned by the returned wrapper.
OpensslPtr::PKey newKey() {
    return OpensslPtr::PKey(EVP_EC_gen("P-256"));
}

// Adds one extension given in OpenSSL's text form. The context names issuer and subject so that
// "hash" can be worked out from cert's public key. X509_add_ext stores its own copy, which is why
// the local extension is freed. A value OpenSSL cannot parse aborts.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) abort();
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// With a null issuerCert the certificate is self-signed: its issuer name is its own subject, its
// extensions take itself as issuer, and its own key signs it.
Identity make(const std::string& commonName, X509* issuerCert, EVP_PKEY* issuerKey,
              const CertOptions& options, OpensslPtr::PKey key) {
    OpensslPtr::X509Cert cert(X509_new());
    // Version value 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), g_serial++);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Quillmar Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(),
                         issuerCert != nullptr ? X509_get_subject_name(issuerCert) : name);
    // Offsets from now in days: the defaults -1 and 365 give a certificate valid from a day ago to
    // a year ahead, and a negative notAfterDays gives one already expired.
    X509_time_adj_ex(X509_getm_notBefore(cert.get()), options.notBeforeDays, 0, nullptr);
    X509_time_adj_ex(X509_getm_notAfter(cert.get()), options.notAfterDays, 0, nullptr);
    // The public key must be set before the "hash" subject key identifier below, which is computed
    // from it.
    X509_set_pubkey(cert.get(), key.get());
    X509* issuer = issuerCert != nullptr ? issuerCert : cert.get();
    if (options.ca) {
        addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature");
        // An empty extendedKeyUsage leaves the extension out.
        if (!options.extendedKeyUsage.empty()) {
            addExtension(cert.get(), issuer, NID_ext_key_usage, options.extendedKeyUsage.c_str());
        }
    }
    addExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
    // X509_sign gives the signature size, so zero or less means failure.
    if (X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key.get(), EVP_sha256()) <= 0) {
        abort();
    }
    return Identity{std::move(cert), std::move(key)};
}

}  // namespace

// Valid from a day ago for 3650 days, as a CA.
CertOptions caOptions() {
    CertOptions options;
    options.ca = true;
    options.notAfterDays = 3650;
    return options;
}

Identity makeRoot(const std::string& commonName, const CertOptions& options) {
    return make(commonName, nullptr, nullptr, options, newKey());
}

Identity makeIssued(const std::string& commonName, const Identity& issuer,
                    const CertOptions& options) {
    return make(commonName, issuer.cert.get(), issuer.key.get(), options, newKey());
}

// BIO_get_mem_data points into the BIO's own buffer, so the text is copied into the string before
// the wrapper frees the BIO.
std::string certPem(X509* cert) {
    OpensslPtr::Bio out(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(out.get(), cert);
    char* data = nullptr;
    long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, length);
}

std::string keyPem(EVP_PKEY* key) {
    OpensslPtr::Bio out(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, length);
}

// PKCS7_PARTIAL makes PKCS7_sign return an unfinished structure, so signers are added one at a
// time and PKCS7_final computes all signatures over the content at the end. Each certificate in
// extra gets an added reference before it goes on the chain stack, so the caller keeps its own.
OpensslPtr::Pkcs7 sign(const std::string& content, const std::vector<const Identity*>& signers,
                       const std::vector<X509*>& extra, int flags) {
    OpensslPtr::X509Stack chain(sk_X509_new_null());
    for (X509* cert : extra) {
        X509_up_ref(cert);
        sk_X509_push(chain.get(), cert);
    }
    OpensslPtr::Pkcs7 message(
        PKCS7_sign(nullptr, nullptr, chain.get(), nullptr, flags | PKCS7_PARTIAL));
    if (!message) abort();
    for (const Identity* signer : signers) {
        if (!PKCS7_sign_add_signer(message.get(), signer->cert.get(), signer->key.get(), nullptr,
                                   flags)) {
            abort();
        }
    }
    // The content length is cast to int, as BIO_new_mem_buf takes it.
    OpensslPtr::Bio in(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    if (!PKCS7_final(message.get(), in.get(), flags)) abort();
    return message;
}

// With a null output pointer, i2d_PKCS7 allocates the buffer; it is copied into the string and
// then freed with OPENSSL_free.
std::string toDer(PKCS7* message) {
    unsigned char* der = nullptr;
    int length = i2d_PKCS7(message, &der);
    if (length <= 0) abort();
    std::string bytes(reinterpret_cast<char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

// Uses sign's default flags, PKCS7_BINARY.
std::string signDer(const std::string& content, const Identity& signer,
                    const std::vector<X509*>& extra) {
    return toDer(sign(content, {&signer}, extra).get());
}

}  // namespace TestPki
