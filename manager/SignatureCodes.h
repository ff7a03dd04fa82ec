#pragma once
// What the result codes of COpensslHelper::VerifyPkcs7 mean, in the words the tools print.
#include <string>

// A few words for `code`; for a chain error, OpenSSL's text of the certificate error it carries.
std::string signatureCodeMeaning(int code);
