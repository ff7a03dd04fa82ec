// File digests: agreement with a one-shot EVP digest across read-block boundaries, case of the
// expected value, unknown algorithms and unreadable files.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "manager/COpensslHelper.h"
#include "tests/support/TempDir.h"

namespace {

using quillmar::testing::TempDir;

// The SHA-1 digest of empty input; the tests below expect it wherever a file cannot be read.
const char kSha1OfNothing[] = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

// Reference digest computed in one call over the whole buffer and hex-encoded by the helper's own
// HexEncode, so only the file reading and incremental digesting of HashFile differ from it. Only
// known names are passed here, so the digest type is never null.
std::string oneShotHex(const char* algorithm, const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_get_digestbyname(algorithm), nullptr);
    return COpensslHelper().HexEncode(digest, static_cast<int>(length));
}

// Deterministic bytes that change from one position to the next: byte i is (i * 131 + 7) % 251, so
// i = 0, 1, 2 give 7, 138, 18, and every value is below 251.
std::string patterned(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + 7) % 251);
    return data;
}

TEST(COpensslHelperDigest, MatchesOneShotDigestAcrossBlockBoundaries) {
    TempDir dir;
    COpensslHelper helper;
    // Sizes are zero, one byte, one below, at and one above 1024 and 65536, plus one far from
    // both, so files ending anywhere around those boundaries are compared.
    for (size_t size : {0ul, 1ul, 1023ul, 1024ul, 1025ul, 65535ul, 65536ul, 65537ul, 300001ul}) {
        std::string data = patterned(size);
        std::string path = dir.write("f" + std::to_string(size), data);
        // The spellings differ in case; HashFile and the one-shot lookup both receive them
        // unchanged.
        for (const char* algorithm : {"SHA1", "sha256", "SHA512"}) {
            SCOPED_TRACE(std::string(algorithm) + " of " + std::to_string(size) + " bytes");
            std::string expected = oneShotHex(algorithm, data);
            EXPECT_EQ(helper.HashFile(algorithm, path), expected);
            EXPECT_TRUE(helper.VerifyHash(algorithm, path, expected));
        }
    }
}

// One read gives every digest asked for, in the order asked, equal to each one alone; an
// unknown name leaves its place empty without spoiling the others.
TEST(COpensslHelperDigest, SeveralDigestsFromOneRead) {
    TempDir dir;
    COpensslHelper helper;
    for (size_t size : {0ul, 65535ul, 65536ul, 200003ul}) {
        const std::string data = patterned(size);
        const std::string path = dir.write("f" + std::to_string(size), data);
        EXPECT_EQ(
            helper.HashFileDigests({"SHA256", "no-such-digest", "SHA1"}, path),
            (std::vector<std::string>{oneShotHex("SHA256", data), "", oneShotHex("SHA1", data)}))
            << size;
    }
    // A missing file hashes as empty input here too, as HashFile does below.
    EXPECT_EQ(helper.HashFileDigests({"SHA1"}, dir.file("missing")),
              std::vector<std::string>{kSha1OfNothing});
    // An empty list of names gives an empty result even for a readable file.
    EXPECT_EQ(helper.HashFileDigests({}, dir.file("f0")), std::vector<std::string>{});
}

TEST(COpensslHelperDigest, Sha1IsFortyLowerCaseHexCharacters) {
    TempDir dir;
    dir.write("abc", "abc");
    EXPECT_EQ(COpensslHelper().HashFile("SHA1", dir.file("abc")),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(COpensslHelperDigest, VerifyHashIgnoresCaseButNotContent) {
    TempDir dir;
    dir.write("abc", "abc");
    COpensslHelper helper;
    // Upper-case hex is accepted; the next three show that a changed last digit, a prefix and an
    // empty string are not.
    EXPECT_TRUE(
        helper.VerifyHash("SHA1", dir.file("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_FALSE(
        helper.VerifyHash("SHA1", dir.file("abc"), "a9993e364706816aba3e25717850c26c9cd0d89e"));
    EXPECT_FALSE(helper.VerifyHash("SHA1", dir.file("abc"), "a9993e36"));
    EXPECT_FALSE(helper.VerifyHash("SHA1", dir.file("abc"), ""));
    // 42 bytes: the right 40 digits followed by a NUL and "x", so the comparison must use the
    // whole string length and not stop at the NUL.
    EXPECT_FALSE(helper.VerifyHash("SHA1", dir.file("abc"),
                                   std::string("a9993e364706816aba3e25717850c26c9cd0d89d\0x", 42)));
}

TEST(COpensslHelperDigest, UnknownAlgorithmIsTracedAndYieldsNothing) {
    TempDir dir;
    dir.write("abc", "abc");
    COpensslHelper helper;
    // Both messages are checked verbatim and in call order; VerifyHash with an empty algorithm
    // name fails even against the empty-input digest.
    testing::internal::CaptureStdout();
    EXPECT_EQ(helper.HashFile("NOSUCHDIGEST", dir.file("abc")), "");
    EXPECT_FALSE(helper.VerifyHash("", dir.file("abc"), kSha1OfNothing));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "fileHash:not supported alogorithm:NOSUCHDIGEST\n"
              "VerifyHash:not supported alogorithm:\n");
}

TEST(COpensslHelperDigest, UnreadableFileHashesAsNoData) {
    TempDir dir;
    COpensslHelper helper;
    // A missing file, a directory and an empty path each hash as empty input, so VerifyHash passes
    // only for the empty-input digest.
    for (const std::string& path : {dir.file("missing"), dir.path(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(helper.HashFile("SHA1", path), kSha1OfNothing);
        EXPECT_TRUE(helper.VerifyHash("SHA1", path, kSha1OfNothing));
        EXPECT_FALSE(helper.VerifyHash("SHA1", path, "a9993e364706816aba3e25717850c26c9cd0d89d"));
    }
    // A NUL cuts nothing short: "abc\0x" is not the file "abc".
    dir.write("abc", "abc");
    EXPECT_EQ(helper.HashFile("SHA1", dir.file("abc") + std::string("\0x", 2)), kSha1OfNothing);
}

TEST(COpensslHelperDigest, HexEncodeIsLowerCaseWithoutSeparators) {
    const unsigned char bytes[] = {0x00, 0x0a, 0xab, 0xff};
    COpensslHelper helper;
    // Each byte becomes two lower-case digits with the leading zero kept: 0x00, 0x0a, 0xab, 0xff
    // give 00, 0a, ab, ff; a length of zero or below gives an empty string.
    EXPECT_EQ(helper.HexEncode(bytes, 4), "000aabff");
    EXPECT_EQ(helper.HexEncode(bytes, 0), "");
    EXPECT_EQ(helper.HexEncode(bytes, -1), "");
}

}  // namespace
