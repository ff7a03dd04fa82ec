#include "tests/manager/SignedCatalogue.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;

std::string pkiFile(const char* name) {
    const char* build = std::getenv("QUILLMAR_BUILD_DIR");
    if (build == nullptr) throw std::runtime_error("QUILLMAR_BUILD_DIR is not set");
    return std::string(build) + "/pki/" + name;
}

std::string sign(const std::string& content, X509* cert, EVP_PKEY* key) {
    BioPtr data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    Pkcs7Ptr p7(PKCS7_sign(cert, key, nullptr, data.get(), PKCS7_BINARY));
    if (!p7) throw std::runtime_error("PKCS7_sign");
    BioPtr b64(BIO_new(BIO_f_base64()));
    BIO* mem = BIO_new(BIO_s_mem());
    BIO_push(b64.get(), mem);
    i2d_PKCS7_bio(b64.get(), p7.get());
    (void)BIO_flush(b64.get());
    char* text = nullptr;
    long length = BIO_get_mem_data(mem, &text);
    return std::string(text, static_cast<size_t>(length));
}

}  // namespace

std::string signWithDemoSigner(const std::string& content) {
    BioPtr certFile(BIO_new_file(pkiFile("signer-cert.pem").c_str(), "r"));
    BioPtr keyFile(BIO_new_file(pkiFile("signer-key.pem").c_str(), "r"));
    if (!certFile || !keyFile) throw std::runtime_error("demo PKI missing");
    X509Ptr cert(PEM_read_bio_X509(certFile.get(), nullptr, nullptr, nullptr));
    KeyPtr key(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
    if (!cert || !key) throw std::runtime_error("demo PKI unreadable");
    return sign(content, cert.get(), key.get());
}

std::string signWithStranger(const std::string& content) {
    KeyPtr key(EVP_RSA_gen(2048));
    X509Ptr cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Stranger"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509_sign(cert.get(), key.get(), EVP_sha256());
    return sign(content, cert.get(), key.get());
}
