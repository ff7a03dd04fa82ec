#pragma once
// What a digest written in a catalogue is: its length in hexadecimal digits names the
// algorithm, so that a site opts into SHA-256 just by writing one, and every SHA-1 digest
// that sites have already signed keeps its meaning.
#include <string>

enum class DigestAlgorithm {
    NONE,    // neither length, or not hexadecimal: such a digest matches nothing
    SHA1,    // 40 hexadecimal digits
    SHA256,  // 64 hexadecimal digits
};

DigestAlgorithm digestAlgorithmOf(const std::string& hex);
// The OpenSSL digest name ("SHA1", "SHA256"); "" for NONE.
const char* digestName(DigestAlgorithm algorithm);
// The name shown to people ("SHA-1", "SHA-256", "none").
const char* digestDisplayName(DigestAlgorithm algorithm);
