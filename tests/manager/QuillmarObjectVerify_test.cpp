// The verification policy: document hash list or the object's own digest, under each mode.
#include <gtest/gtest.h>

#include "manager/COpensslHelper.h"
#include "tests/manager/ManagerHarness.h"

namespace {

const char* const kOwnQuestion =
    "Alpha 배포 모듈의 서명값이 올바르지 않습니다.\r\n그래도 설치하시겠습니까?";
const char* const kListQuestion =
    "Alpha 배포 모듈의 서명값이 일치하지 않습니다.\r\n그래도 설치하시겠습니까?";

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

struct Case {
    std::string label;
    bool hashList;                    // the document carries a hash list
    std::vector<std::string> hashes;  // its entries ("DIGEST" stands for the package's digest)
    std::string mode;                 // hashCheck with a list, signVerify without
    std::string objectHash;           // "DIGEST" stands for the package's digest
    bool confirmAnswer;
    bool oldOpera;
    bool missingFile;
    bool accepted;
    std::string question;         // "" when no question may be asked
    std::string objectSize = "";  // the package holds 13 bytes
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

class VerifyTest : public ::testing::TestWithParam<Case> {};

TEST_P(VerifyTest, Policy) {
    const Case& c = GetParam();
    TempFile package("package bytes");
    COpensslHelper openssl;
    const std::string digest = openssl.HashFile("SHA1", package.path());
    const std::string digest256 = openssl.HashFile("SHA256", package.path());
    auto substitute = [&](const std::string& text) {
        if (text == "DIGEST") return digest;
        if (text == "UPPER") return upper(digest);
        if (text == "DIGEST256") return digest256;
        if (text == "UPPER256") return upper(digest256);
        // The package's own SHA-1 with one character that is not hexadecimal.
        if (text == "NONHEX") return "g" + digest.substr(1);
        // Its SHA-256 cut to another length, which no algorithm has.
        if (text == "SHORT256") return digest256.substr(0, 48);
        return text;
    };

    ManagerHarness h;
    CatalogueEntry a{"A", "application/x-a"};
    a.displayName = "Alpha";
    a.downloadUrl = "http://127.0.0.1/a.pkg";
    a.objectHash = substitute(c.objectHash);
    a.objectSize = c.objectSize;
    (c.hashList ? a.hashCheck : a.signVerify) = c.mode;
    std::vector<std::string> hashes;
    for (const std::string& entry : c.hashes) hashes.push_back(substitute(entry));
    h.confirmAnswer = c.confirmAnswer;
    if (c.oldOpera) h.userAgent = "Opera/9.80 (Macintosh) Presto/2.12 Version/12.16";
    h.load({a}, "", c.hashList ? &hashes : nullptr);
    h.clearEvents();

    std::string path = c.missingFile ? "/nonexistent/a.pkg" : package.path();
    EXPECT_EQ(h.manager->verifyHash(path), c.accepted);
    const std::vector<std::string> expectedEvents =
        c.question.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"confirm " + c.question};
    EXPECT_EQ(h.events(), expectedEvents);
}

const Case kCases[] = {
    // The document's hash list, under the object's check mode.
    {"ListMustFound", true, {"ffff", "DIGEST"}, "must", "wrong", false, false, false, true, ""},
    {"ListMustUpperCase", true, {"UPPER"}, "must", "", false, false, false, true, ""},
    {"ListMustMissing", true, {"ffff"}, "must", "DIGEST", false, false, false, false, ""},
    {"ListMustEmpty", true, {}, "must", "", false, false, false, false, ""},
    {"ListUnknownWordIsMust", true, {"ffff"}, "Confirm", "", true, false, false, false, ""},
    {"ListConfirmYes", true, {}, "confirm", "", true, false, false, true, kListQuestion},
    {"ListConfirmNo", true, {"ffff"}, "confirm", "", false, false, false, false, kListQuestion},
    {"ListConfirmOldOpera", true, {}, "confirm", "", true, true, false, false, ""},
    {"ListIgnoreMissingFile", true, {}, "ignore", "", false, false, true, true, ""},
    // No hash list: the object's own digest, under its verify mode.
    {"OwnMustEqual", false, {}, "must", "UPPER", false, false, false, true, ""},
    {"OwnMustDiffers", false, {}, "must", "ffff", true, false, false, false, ""},
    {"OwnConfirmYes", false, {}, "confirm", "ffff", true, false, false, true, kOwnQuestion},
    {"OwnConfirmNo", false, {}, "confirm", "ffff", false, false, false, false, kOwnQuestion},
    {"OwnConfirmOldOpera", false, {}, "confirm", "ffff", true, true, false, false, ""},
    {"OwnIgnoreMissingFile", false, {}, "ignore", "ffff", false, false, true, true, ""},
    {"OwnMustMissingFile", false, {}, "must", "DIGEST", false, false, true, false, ""},
    // 64 hexadecimal digits are a SHA-256 digest, in either source, under the same policies.
    {"ListMustSha256Found", true, {"ffff", "UPPER256"}, "must", "", false, false, false, true, ""},
    {"ListMustBothAlgorithms", true, {"DIGEST", "DIGEST256"}, "must", "", 0, 0, 0, true, ""},
    {"ListMustSha256Differs", true, {std::string(64, 'f')}, "must", "", 0, 0, 0, false, ""},
    {"ListConfirmSha256No",
     true,
     {std::string(64, 'f')},
     "confirm",
     "",
     0,
     0,
     0,
     false,
     kListQuestion},
    {"OwnMustSha256Equal", false, {}, "must", "UPPER256", false, false, false, true, ""},
    {"OwnMustSha256Differs", false, {}, "must", std::string(64, 'f'), 0, 0, 0, false, ""},
    {"OwnConfirmSha256Yes",
     false,
     {},
     "confirm",
     std::string(64, 'f'),
     true,
     false,
     false,
     true,
     kOwnQuestion},
    // Digests of another length or with other characters match nothing, not even their prefix.
    {"ListMustNonHexNeverMatches", true, {"NONHEX"}, "must", "", 0, 0, 0, false, ""},
    {"ListMustOtherLengthNeverMatches", true, {"SHORT256"}, "must", "", 0, 0, 0, false, ""},
    {"OwnMustNonHexNeverMatches", false, {}, "must", "NONHEX", 0, 0, 0, false, ""},
    {"OwnConfirmOtherLengthAsks", false, {}, "confirm", "SHORT256", 0, 0, 0, false, kOwnQuestion},
    // objectSize is exact whatever the digest policy, and a wrong length asks nobody.
    {"SizeExactAndDigestMatch", false, {}, "must", "DIGEST", 0, 0, 0, true, "", "13"},
    {"SizeLongerThanPackage", false, {}, "must", "DIGEST", 0, 0, 0, false, "", "14"},
    {"SizeShorterThanPackageUnderIgnore", true, {}, "ignore", "", 0, 0, 0, false, "", "12"},
    {"SizeUnderConfirmAsksNothing", false, {}, "confirm", "ffff", true, 0, 0, false, "", "14"},
    {"SizeOfMissingFile", false, {}, "ignore", "", false, false, true, false, "", "13"},
};

INSTANTIATE_TEST_SUITE_P(Modes, VerifyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.label;
                         });

}  // namespace
