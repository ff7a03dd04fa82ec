#pragma once
// Signs catalogue text the way a site does: base64 of DER PKCS#7 signed data.
#include <string>

// Signed by a signer of a test root that the plug-in is made to trust (ROOT_CERT points at it
// from the first call on).
std::string signWithTrustedSigner(const std::string& content);
// Signed by a signer of another root, which the plug-in does not trust.
std::string signWithStranger(const std::string& content);
