#pragma once
// Catalogues signed with the build's demo signer, whose root is the one compiled into the
// plug-in, as a page passes them.
#include <string>

namespace quillmar::e2e {

// DER PKCS#7 signed data around `content`, signed with the build's demo signer.
std::string signWithDemoSigner(const std::string& content);
// The base64 text a page passes as "axinfo" ("" for no bytes).
std::string base64(const std::string& bytes);
// `content` signed with the demo signer, as the page passes it.
std::string demoSignedAxinfo(const std::string& content);

}  // namespace quillmar::e2e
