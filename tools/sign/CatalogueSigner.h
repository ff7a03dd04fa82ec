#pragma once
// Signing a catalogue the way the plug-in checks it: PKCS#7 signed data (DER) around the
// catalogue's bytes as they are, with the signer's certificate and an optional chain.
#include <string>

namespace quillmar::sign {

struct SignerFiles {
    std::string keyPath;    // PEM private key (an encrypted one asks for its pass phrase)
    std::string certPath;   // PEM certificate of that key
    std::string chainPath;  // PEM certificates carried along (intermediates); may be ""
};

struct SignResult {
    bool ok = false;
    std::string der;      // the signed message
    std::string error;    // why it failed, for people
    std::string warning;  // why the plug-in will refuse the message made with this certificate
};

SignResult signCatalogue(const SignerFiles& files, const std::string& catalogue);

}  // namespace quillmar::sign
