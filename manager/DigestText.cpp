/*
 * Tells a digest's algorithm from its hexadecimal text by its length alone, and names each
 * algorithm once for OpenSSL and once for people.
 */
#include "manager/DigestText.h"

#include <cctype>

DigestAlgorithm digestAlgorithmOf(const std::string& hex) {
    // The hexadecimal check comes first, so a 40-character text with one 'g' in it is still NONE;
    // an empty text passes the loop but fits neither length.
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return DigestAlgorithm::NONE;
    }
    if (hex.size() == 40) return DigestAlgorithm::SHA1;
    if (hex.size() == 64) return DigestAlgorithm::SHA256;
    return DigestAlgorithm::NONE;
}

const char* digestName(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::SHA1:
            return "SHA1";
        case DigestAlgorithm::SHA256:
            return "SHA256";
        default:
            return "";
    }
}

const char* digestDisplayName(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::SHA1:
            return "SHA-1";
        case DigestAlgorithm::SHA256:
            return "SHA-256";
        default:
            return "none";
    }
}
