#pragma once
// A PKI made in memory for tests: EC P-256 keys, certificates with any validity period, CA or
// signer extensions, and PKCS#7 signed messages over any content. Nothing is ever stored.
#include <string>
#include <vector>

#include "manager/OpensslPtr.h"

namespace TestPki {

struct Identity {
    OpensslPtr::X509Cert cert;
    OpensslPtr::PKey key;
};

struct CertOptions {
    bool ca = false;
    // Validity relative to now, in days.
    long notBeforeDays = -1;
    long notAfterDays = 365;
    // Of a signer; the signature check wants S/MIME signing.
    std::string extendedKeyUsage = "emailProtection";
};

// Options of a valid CA certificate (ten years).
CertOptions caOptions();

// A self-signed CA.
Identity makeRoot(const std::string& commonName, const CertOptions& options = caOptions());
// A certificate issued by issuer: a CA when options.ca, else a signer.
Identity makeIssued(const std::string& commonName, const Identity& issuer,
                    const CertOptions& options = CertOptions());

std::string certPem(X509* cert);
std::string keyPem(EVP_PKEY* key);

// A PKCS#7 signed-data message over content by each of signers, carrying their certificates
// (unless flags has PKCS7_NOCERTS) and extra (intermediates and the like).
OpensslPtr::Pkcs7 sign(const std::string& content, const std::vector<const Identity*>& signers,
                       const std::vector<X509*>& extra = {}, int flags = PKCS7_BINARY);
std::string toDer(PKCS7* message);
// DER of a message by one signer.
std::string signDer(const std::string& content, const Identity& signer,
                    const std::vector<X509*>& extra = {});

}  // namespace TestPki
