/*
 * Signs a catalogue into DER PKCS#7 signed data with OpenSSL. The key and the certificate are each
 * the first PEM object of their files and must match; an optional chain file adds every
 * certificate in it. Each failure returns early with ok false and the reason in error, built from
 * OpenSSL's last error, while a certificate not meant for S/MIME signing only sets warning.
 */
#include "tools/sign/CatalogueSigner.h"

#include <climits>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "manager/OpensslPtr.h"

namespace quillmar::sign {
namespace {

using OpensslPtr::Bio;

std::string lastOpensslError() {
    unsigned long code = ERR_peek_last_error();
    char text[256] = "";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    // The whole error queue is cleared so that a later message does not report a stale error; text
    // stays "" when the queue was empty.
    ERR_clear_error();
    return text;
}

Bio openPem(const std::string& path, std::string& error) {
    Bio file(BIO_new_file(path.c_str(), "r"));
    if (!file) error = "cannot read " + path + ": " + lastOpensslError();
    return file;
}

// The first object of a PEM file, or null with the reason in error.
template <typename Owned, typename Reader>
Owned readFirstPem(const std::string& path, Reader read, const char* what, std::string& error) {
    Bio file = openPem(path, error);
    if (!file) return Owned();
    // With no pass-phrase callback given, OpenSSL prompts for the pass phrase of an encrypted key
    // itself.
    Owned object(read(file.get(), nullptr, nullptr, nullptr));
    if (!object) error = path + " holds no PEM " + std::string(what) + ": " + lastOpensslError();
    return object;
}

}  // namespace

SignResult signCatalogue(const SignerFiles& files, const std::string& catalogue) {
    SignResult result;
    // BIO_new_mem_buf takes an int length, so larger input cannot be passed to it.
    if (catalogue.size() > static_cast<size_t>(INT_MAX)) {
        result.error = "the catalogue is too large to sign";
        return result;
    }

    OpensslPtr::PKey key = readFirstPem<OpensslPtr::PKey>(files.keyPath, PEM_read_bio_PrivateKey,
                                                          "private key", result.error);
    if (!key) return result;
    OpensslPtr::X509Cert cert = readFirstPem<OpensslPtr::X509Cert>(
        files.certPath, PEM_read_bio_X509, "certificate", result.error);
    if (!cert) return result;
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
        result.error = files.keyPath + " is not the key of " + files.certPath;
        ERR_clear_error();
        return result;
    }

    // An empty stack is passed to PKCS7_sign even when no chain file is given.
    OpensslPtr::X509Stack chain(sk_X509_new_null());
    if (!files.chainPath.empty()) {
        Bio chainFile = openPem(files.chainPath, result.error);
        if (!chainFile) return result;
        // Reads until a read fails, pushing every certificate read onto the chain.
        while (X509* extra = PEM_read_bio_X509(chainFile.get(), nullptr, nullptr, nullptr)) {
            sk_X509_push(chain.get(), extra);
        }
        ERR_clear_error();  // the end of the file reads as an error
        if (sk_X509_num(chain.get()) == 0) {
            result.error = files.chainPath + " holds no PEM certificate";
            return result;
        }
    }

    // The plug-in checks the signer for S/MIME signing, as PKCS#7 verification does.
    if (X509_check_purpose(cert.get(), X509_PURPOSE_SMIME_SIGN, 0) != 1) {
        // Only a warning: the message is still signed and returned with ok true.
        result.warning = "is not meant for S/MIME signing: the plug-in refuses what it signs";
    }

    Bio content(BIO_new_mem_buf(catalogue.data(), static_cast<int>(catalogue.size())));
    // Binary: the catalogue is signed byte for byte, line ends included.
    OpensslPtr::Pkcs7 message(
        PKCS7_sign(cert.get(), key.get(), chain.get(), content.get(), PKCS7_BINARY));
    if (!message) {
        result.error = "cannot sign: " + lastOpensslError();
        return result;
    }
    unsigned char* der = nullptr;
    // With der null, i2d_PKCS7 allocates the buffer, which is copied into result.der and then
    // freed with OPENSSL_free.
    int length = i2d_PKCS7(message.get(), &der);
    if (length <= 0) {
        result.error = "cannot encode the signed message: " + lastOpensslError();
        return result;
    }
    result.der.assign(reinterpret_cast<char*>(der), length);
    OPENSSL_free(der);
    result.ok = true;
    return result;
}

}  // namespace quillmar::sign
