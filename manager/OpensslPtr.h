/*
 * Each alias pairs std::unique_ptr with a Deleter bound to one OpenSSL free function, so the
 * object is released by that function when its owner is destroyed or reset; unique_ptr never
 * passes a null pointer to it.
 */
#pragma once
// OpenSSL objects owned by std::unique_ptr, each with its own free function.
#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace OpensslPtr {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};

// An X509Stack thus frees every certificate it holds with X509_free, and then the stack itself.
inline void freeX509Stack(STACK_OF(X509) * certs) {
    sk_X509_pop_free(certs, X509_free);
}

using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using X509Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using X509Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using X509StoreCtx = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using X509Stack = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeX509Stack>>;
using Pkcs7 = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

}  // namespace OpensslPtr
