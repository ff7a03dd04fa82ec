// VerifyPkcs7 on arbitrary text: no crash, no leak, and always one of the check's codes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <openssl/x509_vfy.h>

#include "common/Trace.h"
#include "fuzz/openssl/FuzzRootCert.h"
#include "manager/COpensslHelper.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ROOT_CERT = kFuzzRootCert;
    // The check traces chain errors; they would only slow the run.
    Trace::discard();
    return 0;
}

namespace {

bool isCode(int code) {
    if (code == COpensslHelper::VERIFY_OK || code == COpensslHelper::VERIFY_NOT_DER ||
        code == COpensslHelper::VERIFY_NOT_SIGNED ||
        code == COpensslHelper::VERIFY_SIGNATURE_FAILED) {
        return true;
    }
    int chainError = code - COpensslHelper::VERIFY_CHAIN_FAILED;
    return chainError >= X509_V_OK && chainError < 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string content;
    int code = COpensslHelper().VerifyPkcs7(text, content);
    if (!isCode(code)) abort();
    if (code == COpensslHelper::VERIFY_NOT_DER && !content.empty()) abort();
    return 0;
}
