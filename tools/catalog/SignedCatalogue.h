#pragma once
// The signed form of a catalogue: base64 PKCS#7 signed data around the XML, as a page passes
// it in "axinfo". Checked with the plug-in's own signature check.
#include <string>

namespace quillmar::catalog {

struct SignatureCheck {
    bool signedForm = false;
    int code = 0;      // the code of COpensslHelper::VerifyPkcs7
    std::string root;  // the root certificate file checked against; "" for the compiled-in one
};

// True unless the text (after a UTF-8 byte-order mark and white space) starts with "<".
bool looksSigned(const std::string& text);

// Checks the message against rootPem (PEM text; "" for the root compiled into the plug-in).
// content receives the signed content whatever the code.
int verifySignedCatalogue(const std::string& base64, const std::string& rootPem,
                          std::string& content);

}  // namespace quillmar::catalog
