// quillmar-sign as operators run it: signing with PEM files, checking against a root, and the
// plug-in's own check accepting what the tool signed.
#include <gtest/gtest.h>

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <ctime>

#include "manager/COpensslHelper.h"
#include "manager/SignatureCodes.h"
#include "objectinfo/document/ExpireDate.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPki.h"

namespace {

using quillmar::testing::ProcessResult;
using quillmar::testing::runProcess;
using quillmar::testing::TempDir;

// A catalogue the plug-in takes, with the line ends and UTF-8 that must survive byte for byte.
const std::string kCatalogue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MacPluginInstallInfo>\r\n"
    "  <version>2.2</version>\r\n"
    "  <object><objectName>\xea\xb0\x80</objectName></object>\n"
    "</MacPluginInstallInfo>\n";

// Builds the command line as the tool's program path followed by the given arguments and runs it
// as a child process; the result carries the exit code and the captured standard output and
// standard error.
ProcessResult signTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QUILLMAR_SIGN_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv);
}

// Root -> intermediate -> signer, written as the PEM files an operator has.
class SignTool : public testing::Test {
protected:
    // Builds a three-level chain (root, then a CA issued with CA options, then a signer issued by
    // that CA) and an unrelated second root. Each is written as PEM files in the temporary folder,
    // and the members keep their paths. The signer's key and the root's key both go to disk so
    // that cases can pair a key with the wrong certificate.
    void SetUp() override {
        TestPki::Identity root = TestPki::makeRoot("Tool Root");
        // Only this middle certificate gets caOptions(); the signer below is issued with the
        // defaults, so it is an end certificate.
        TestPki::Identity ca = TestPki::makeIssued("Tool CA", root, TestPki::caOptions());
        TestPki::Identity signer = TestPki::makeIssued("Tool Signer", ca);
        // An unrelated root, used to check that a message verifies only against the root its chain
        // leads to.
        TestPki::Identity other = TestPki::makeRoot("Other Root");
        m_root = m_dir.write("root.pem", TestPki::certPem(root.cert.get()));
        m_otherRoot = m_dir.write("other-root.pem", TestPki::certPem(other.cert.get()));
        m_chain = m_dir.write("chain.pem", TestPki::certPem(ca.cert.get()));
        m_cert = m_dir.write("signer.pem", TestPki::certPem(signer.cert.get()));
        m_key = m_dir.write("signer-key.pem", TestPki::keyPem(signer.key.get()));
        // The root's key is kept for the mismatched-key case and for signing with the root
        // certificate itself.
        m_rootKey = m_dir.write("root-key.pem", TestPki::keyPem(root.key.get()));
        m_catalogue = m_dir.write("catalogue.xml", kCatalogue);
    }

    // Each test gets a fresh folder; every m_ member is a path inside it, set in SetUp.
    TempDir m_dir;
    std::string m_root, m_otherRoot, m_chain, m_cert, m_key, m_rootKey, m_catalogue;
};

TEST_F(SignTool, SignedTextVerifiesWithTheChainAndReturnsTheCatalogue) {
    // Passing --chain puts the intermediate into the signed message, so a verifier that holds only
    // the root can still build the full chain.
    ProcessResult signedText =
        signTool({"sign", "--key", m_key, "--cert", m_cert, "--chain", m_chain, m_catalogue});
    ASSERT_EQ(signedText.exitCode, 0) << signedText.err;
    // Without --oneline the signed text is wrapped, so the first line break sits at index 64.
    EXPECT_EQ(signedText.out.find('\n'), 64u);  // lines of 64 characters
    std::string signedPath = m_dir.write("signed.txt", signedText.out);

    // verify writes the recovered catalogue to standard output and the outcome code to standard
    // error; exit code 0 matches code 0.
    ProcessResult good = signTool({"verify", "--root", m_root, signedPath});
    EXPECT_EQ(good.exitCode, 0);
    // Byte-for-byte equality proves that the CRLF and LF line ends and the multi-byte UTF-8 in
    // kCatalogue came through signing unchanged.
    EXPECT_EQ(good.out, kCatalogue);
    EXPECT_EQ(good.err, "code 0: every signer verified\n");

    // The plug-in's check agrees: same root, same bytes.
    std::string rootPem = quillmar::testing::readFile(m_root);
    // The plug-in's check reads its root from the global ROOT_CERT, so the test points it at this
    // chain's root and puts it back afterwards. rootPem must stay alive until the restore because
    // only its c_str() is stored. EXPECT_* does not leave the test, so the restore always runs.
    const char* saved = ROOT_CERT;
    ROOT_CERT = rootPem.c_str();
    std::string content;
    int code = COpensslHelper().VerifyPkcs7(signedText.out, content);
    ROOT_CERT = saved;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(content, kCatalogue);

    // Verifying against an unrelated root must still print the content but exit 1.
    ProcessResult foreign = signTool({"verify", "--root", m_otherRoot, signedPath});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_EQ(foreign.out, kCatalogue);  // delivered, but the code says not to trust it
    EXPECT_NE(foreign.err.find("verify error:num=20:"), std::string::npos) << foreign.err;
    // The meaning is the one the signature codes have for every tool.
    EXPECT_NE(foreign.err.find("code 320: " + signatureCodeMeaning(320) + "\n"), std::string::npos)
        << foreign.err;
}

TEST_F(SignTool, OneLineOutputAndMissingChain) {
    // Signed without --chain, so the message holds only the signer certificate.
    ProcessResult oneLine =
        signTool({"sign", "--oneline", "--key", m_key, "--cert", m_cert, m_catalogue});
    ASSERT_EQ(oneLine.exitCode, 0) << oneLine.err;
    // With --oneline the only line break is the final one, so its index is size() - 1.
    EXPECT_EQ(oneLine.out.find('\n'), oneLine.out.size() - 1);
    // Without the intermediate the chain cannot reach the root.
    ProcessResult result =
        signTool({"verify", "--root", m_root, m_dir.write("signed.txt", oneLine.out)});
    // The CA certificate is absent and the verifier has only the root, so the chain breaks one
    // step short. That is the same code 320 as with a foreign root.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("code 320: "), std::string::npos) << result.err;
}

// Every refusal is one line naming the file and the reason, with nothing on standard output:
// 2 for a bad command line, 1 for input that cannot be used.
TEST_F(SignTool, RefusesWhatItCannotUse) {
    // The text is not PEM at all; it is used as a key, as a chain and as a root.
    std::string notPem = m_dir.write("not.pem", "hello\n");
    // A line of base64 that is not a PKCS#7 structure; verify reports it as code 100 instead of
    // refusing the file.
    std::string badSigned = m_dir.write("bad.txt", "bm90IGEgbWVzc2FnZQ==\n");
    std::string empty = m_dir.write("empty.xml", "");
    // The explicit length of 16 keeps the embedded zero bytes that would otherwise end the string
    // literal.
    std::string binary =
        m_dir.write("random.bin", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    std::string oldGeneration =
        m_dir.write("v21.xml",
                    "<?xml version=\"1.0\"?>\n<MacPluginInstallInfo><version>2.1</version>"
                    "<object><objectName>a</objectName></object></MacPluginInstallInfo>\n");
    std::string noObjects =
        m_dir.write("none.xml",
                    "<?xml version=\"1.0\"?>\n<MacPluginInstallInfo><version>2.2</version>"
                    "</MacPluginInstallInfo>\n");
    // An expireDate that is already in the past.
    std::string expired =
        m_dir.write("expired.xml",
                    "<?xml version=\"1.0\"?>\n<MacPluginInstallInfo><expireDate>2001-01-01"
                    "</expireDate><version>2.2</version><object/></MacPluginInstallInfo>\n");
    // message is a substring searched for in standard error. A case whose message ends in '\n'
    // gives the whole refusal line, and only those cases, together with every exit-code-2 case,
    // get the stricter output checks in the loop.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {"no command", {}, 2, "no command given (one of: sign, verify)"},
        {"unknown command", {"show"}, 2, "unknown command \"show\""},
        {"no key", {"sign", "--cert", m_cert, m_catalogue}, 2, "--key is required"},
        {"no catalogue",
         {"sign", "--key", m_key, "--cert", m_cert},
         2,
         "CATALOGUE.xml is required"},
        {"two catalogues",
         {"sign", "--key", m_key, "--cert", m_cert, m_catalogue, m_catalogue},
         2,
         "unexpected argument: "},
        {"unknown option",
         {"sign", "--key", m_key, "--cert", m_cert, "--fast", m_catalogue},
         2,
         "unexpected argument: --fast; run 'quillmar-sign sign --help'"},
        {"key of another certificate",
         {"sign", "--key", m_rootKey, "--cert", m_cert, m_catalogue},
         1,
         "is not the key of"},
        {"key file that is no key",
         {"sign", "--key", notPem, "--cert", m_cert, m_catalogue},
         1,
         "holds no PEM private key"},
        {"chain file without certificates",
         {"sign", "--key", m_key, "--cert", m_cert, "--chain", notPem, m_catalogue},
         1,
         "holds no PEM certificate"},
        {"missing catalogue",
         {"sign", "--key", m_key, "--cert", m_cert, m_dir.file("missing.xml")},
         1,
         "quillmar-sign: " + m_dir.file("missing.xml") + ": no such file\n"},
        {"catalogue that is a folder",
         {"sign", "--key", m_key, "--cert", m_cert, m_dir.path()},
         1,
         "quillmar-sign: " + m_dir.path() + ": is a folder, not a file\n"},
        {"empty catalogue",
         {"sign", "--key", m_key, "--cert", m_cert, "--expire-days", "3", empty},
         1,
         ": is empty, not a catalogue\n"},
        {"binary data",
         {"sign", "--key", m_key, "--cert", m_cert, "--expire-days", "3", "--force", binary},
         1,
         ": holds binary data, not a catalogue\n"},
        {"catalogue of another generation",
         {"sign", "--key", m_key, "--cert", m_cert, oldGeneration},
         1,
         ": is not a version 2.2 catalogue"},
        {"catalogue without objects",
         {"sign", "--key", m_key, "--cert", m_cert, noObjects},
         1,
         ": has no object the plug-in reads"},
        {"expired catalogue",
         {"sign", "--key", m_key, "--cert", m_cert, expired},
         1,
         ": has an expireDate that has passed"},
        {"missing key",
         {"sign", "--key", m_dir.file("nokey.pem"), "--cert", m_cert, m_catalogue},
         1,
         "quillmar-sign: " + m_dir.file("nokey.pem") + ": no such file\n"},
        {"no root", {"verify", badSigned}, 2, "--root is required"},
        {"root that is no certificate",
         {"verify", "--root", notPem, badSigned},
         1,
         "quillmar-sign: " + notPem + ": holds no PEM certificate\n"},
        {"missing signed text",
         {"verify", "--root", m_root, m_dir.file("missing.txt")},
         1,
         "quillmar-sign: " + m_dir.file("missing.txt") + ": no such file\n"},
        {"signed text that is a folder",
         {"verify", "--root", m_root, m_dir.path()},
         1,
         ": is a folder, not a file\n"},
        {"signed text that is not PKCS#7",
         {"verify", "--root", m_root, badSigned},
         1,
         "code 100: "},
    };
    // SCOPED_TRACE adds the case name to every failure inside this iteration, because the case
    // table holds many cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result = signTool(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Partial messages such as "is not the key of" or "code 100: " only need to appear
        // somewhere. Full lines and command-line errors must also leave standard output empty and
        // standard error exactly one line long.
        if (c.exitCode == 2 || c.message.back() == '\n') {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

// A certificate the plug-in refuses (the root CA signs certificates, not messages) is refused
// before anything is printed; --force signs anyway and says so, and the plug-in's check then
// refuses the message as promised. --force also signs a catalogue the plug-in would not take.
TEST_F(SignTool, RefusesACertificateThePlugInRefusesUnlessForced) {
    // The root certificate paired with its own key is a consistent key and certificate, yet the
    // tool refuses it because the plug-in would reject what it signs.
    ProcessResult refused = signTool({"sign", "--key", m_rootKey, "--cert", m_root, m_catalogue});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    // The whole of standard error is compared, so the path, the reason and the --force hint must
    // form exactly this one line.
    EXPECT_EQ(refused.err, "quillmar-sign: " + m_root +
                               ": is not meant for S/MIME signing: the plug-in refuses what it "
                               "signs (--force signs it anyway)\n");

    // --force lets the same pair sign and adds a warning naming the certificate file.
    ProcessResult forced =
        signTool({"sign", "--force", "--key", m_rootKey, "--cert", m_root, m_catalogue});
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_NE(forced.err.find("quillmar-sign: WARNING: --force: " + m_root), std::string::npos)
        << forced.err;
    ProcessResult check =
        signTool({"verify", "--root", m_root, m_dir.write("signed.txt", forced.out)});
    // The tool's own verify reports the plug-in's rejection as 300 plus OpenSSL's invalid-purpose
    // error number.
    EXPECT_NE(check.err.find("code " + std::to_string(300 + X509_V_ERR_INVALID_PURPOSE)),
              std::string::npos)
        << check.err;

    // A version 2.1 catalogue, which the tool refuses without --force (see the oldGeneration
    // case).
    const std::string generation21 =
        m_dir.write("v21.xml",
                    "<?xml version=\"1.0\"?>\n<MacPluginInstallInfo><version>2.1</version>"
                    "<object/></MacPluginInstallInfo>\n");
    // Even with --force, the warning must name the file and the reason it would have been refused.
    ProcessResult forcedCatalogue =
        signTool({"sign", "--force", "--key", m_key, "--cert", m_cert, generation21});
    EXPECT_EQ(forcedCatalogue.exitCode, 0) << forcedCatalogue.err;
    EXPECT_NE(forcedCatalogue.err.find("WARNING: --force: " + generation21 +
                                       " is not a version 2.2 catalogue"),
              std::string::npos)
        << forcedCatalogue.err;
}

// The demo PKI made at configure time signs what the compiled-in root accepts.
TEST(SignToolDemoPki, CompiledInRootAcceptsTheDemoSigner) {
    // The configure step leaves the folder path empty when the build uses its own root. The demo
    // key and certificate exist only otherwise, so the test skips.
    std::string pki = QUILLMAR_TEST_DEMO_PKI_DIR;
    if (pki.empty()) GTEST_SKIP() << "built with a root of its own (QUILLMAR_ROOT_CERT)";
    TempDir dir;
    ProcessResult signedText =
        signTool({"sign", "--key", pki + "/signer-key.pem", "--cert", pki + "/signer-cert.pem",
                  dir.write("catalogue.xml", kCatalogue)});
    ASSERT_EQ(signedText.exitCode, 0) << signedText.err;
    std::string content;
    // No ROOT_CERT swap here: the check runs against the compiled-in root, which must accept the
    // demo signer.
    EXPECT_EQ(COpensslHelper().VerifyPkcs7(signedText.out, content), 0);
    EXPECT_EQ(content, kCatalogue);
}

}  // namespace

namespace {

// --expire-days writes an expireDate that many days ahead as the root's first child, before the
// signature, so the signed content carries it; bad day counts and a second expireDate are
// refused without output.
TEST_F(SignTool, ExpireDaysWritesTheElementBeforeSigning) {
    // The comment before the root and the ">" inside a quoted attribute value make the tool find
    // the real end of the root's start tag when it inserts the element.
    const std::string catalogue =
        m_dir.write("dated.xml",
                    "<?xml version=\"1.0\"?>\n<!-- a site's note -->\n<MacPluginInstallInfo "
                    "a=\"x>y\">\n  <version>2.2</version>\n  <object/>\n</MacPluginInstallInfo>\n");
    // The times on both sides of the run bound the moment the tool computed its expiry date.
    const std::time_t before = std::time(nullptr);
    ProcessResult signedText = signTool({"sign", "--key", m_key, "--cert", m_cert, "--chain",
                                         m_chain, "--expire-days", "30", catalogue});
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(signedText.exitCode, 0) << signedText.err;
    ProcessResult content =
        signTool({"verify", "--root", m_root, m_dir.write("dated.txt", signedText.out)});
    ASSERT_EQ(content.exitCode, 0) << content.err;

    // The new element follows the root's start tag on its own line with two spaces of indent, and
    // the original "\n  <version>" follows it unchanged.
    const std::string head = "<MacPluginInstallInfo a=\"x>y\">\n  <expireDate>";
    const size_t at = content.out.find(head);
    ASSERT_NE(at, std::string::npos) << content.out;
    const std::string date = content.out.substr(at + head.size(), 20);
    EXPECT_EQ(content.out.substr(at + head.size() + 20, 38),
              "</expireDate>\n  <version>2.2</version>");
    std::time_t expiry = 0;
    ASSERT_TRUE(ObjectInfo::expiryMomentOf(date, expiry)) << date;
    // 30 days is 30 × 86400 = 2,592,000 seconds, and the parsed expiry must fall within the window
    // of the run shifted by that much.
    EXPECT_GE(expiry, before + 30 * 86400);
    EXPECT_LE(expiry, after + 30 * 86400);

    // The output already carries an expireDate, so signing it again with --expire-days must be
    // refused.
    const std::string dated = m_dir.write("twice.xml", content.out);
    // Zero, negative, too large (36501) and non-numeric day counts, and a catalogue that is
    // already dated.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--expire-days", "0", catalogue},
             {"--expire-days", "-3", catalogue},
             {"--expire-days", "36501", catalogue},
             {"--expire-days", "ten", catalogue},
             {"--expire-days", "5", dated},
         }) {
        std::vector<std::string> full = {"sign", "--key", m_key, "--cert", m_cert};
        full.insert(full.end(), args.begin(), args.end());
        ProcessResult refused = signTool(full);
        // args[1] is the day count (or "5" for the dated file), streamed so that a failure shows
        // which case it was.
        EXPECT_NE(refused.exitCode, 0) << args[1];
        EXPECT_EQ(refused.out, "") << args[1];
        EXPECT_NE(refused.err.find("quillmar-sign: "), std::string::npos) << refused.err;
    }
}

}  // namespace
