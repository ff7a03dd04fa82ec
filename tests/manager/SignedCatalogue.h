#pragma once
// Signs catalogue text the way a site does: base64 of DER PKCS#7 signed data.
#include <string>

// Signed with the build's demo signing certificate (in <build>/pki), which chains to the root
// compiled into the plug-in.
std::string signWithDemoSigner(const std::string& content);
// Signed with a fresh self-signed certificate that chains to nothing the plug-in trusts.
std::string signWithStranger(const std::string& content);
