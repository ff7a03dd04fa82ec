/*
 * Verifies a base64 PKCS#7 catalogue with the plug-in's COpensslHelper, pointing its global
 * ROOT_CERT at a root the caller gives only while the call runs. It also tells signed text from
 * plain XML by the first character that is not white space.
 */
#include "tools/catalog/SignedCatalogue.h"

#include "manager/COpensslHelper.h"

namespace quillmar::catalog {

namespace {

// Points the signature check at another root for as long as it lives.
class RootOverride {
public:
    explicit RootOverride(const std::string& pem) : m_saved(ROOT_CERT) {
        if (!pem.empty()) ROOT_CERT = pem.c_str();
    }
    ~RootOverride() { ROOT_CERT = m_saved; }
    RootOverride(const RootOverride&) = delete;
    RootOverride& operator=(const RootOverride&) = delete;

private:
    const char* m_saved;
};

}  // namespace

bool looksSigned(const std::string& text) {
    // Text that is empty, or only white space, counts as signed, since no "<" begins it.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    start = text.find_first_not_of(" \t\r\n", start);
    return start == std::string::npos || text[start] != '<';
}

int verifySignedCatalogue(const std::string& base64, const std::string& rootPem,
                          std::string& content) {
    RootOverride root(rootPem);
    COpensslHelper helper;
    return helper.VerifyPkcs7(base64, content);
}

}  // namespace quillmar::catalog
