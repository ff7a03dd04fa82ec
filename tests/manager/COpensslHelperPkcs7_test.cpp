// The signature check against a root the tests make: chains, ignored validity periods, foreign
// roots, tampering, messages that are not signed data, deep chains and the signer list.
#include <gtest/gtest.h>

#include <functional>

#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "manager/COpensslHelper.h"
#include "tests/support/TestPki.h"

namespace {

using TestPki::CertOptions;
using TestPki::Identity;

// UTF-8, "\r\n", a NUL and a byte that is not UTF-8: the content comes back byte for byte.
const char kCatalogueText[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<axinfo version=\"2.2\">\n"
    "  <object name=\"\xed\x82\xa4\xeb\xb3\xb4\xeb\x93\x9c\">\r\n\0binary\xff</object>\n"
    "</axinfo>\n";
// Built with an explicit length so the embedded NUL and the bytes after it stay in the string;
// sizeof minus one drops only the array's own terminator.
const std::string kCatalogue(kCatalogueText, sizeof kCatalogueText - 1);

// Points ROOT_CERT at a test root for the life of the scope.
class RootCertScope {
public:
    // Holds its own copy of the PEM because ROOT_CERT keeps only the c_str() pointer, which must
    // stay valid until the destructor restores the saved pointer. Scopes in one function are
    // undone in reverse order of creation.
    explicit RootCertScope(std::string pem) : m_saved(ROOT_CERT), m_pem(std::move(pem)) {
        ROOT_CERT = m_pem.c_str();
    }
    ~RootCertScope() { ROOT_CERT = m_saved; }

private:
    const char* m_saved;
    std::string m_pem;
};

// Day offsets go straight into CertOptions; the cases below use negative values for the past, so
// validFor(-90, -1) ended yesterday and validFor(30, 90) starts in a month. With ca set, the
// options start from the CA template.
CertOptions validFor(long notBeforeDays, long notAfterDays, bool ca = false) {
    CertOptions options = ca ? TestPki::caOptions() : CertOptions();
    options.notBeforeDays = notBeforeDays;
    options.notAfterDays = notAfterDays;
    return options;
}

// Turns DER bytes held in a std::string into the base64 text that VerifyPkcs7 takes.
std::string base64(const std::string& der) {
    return COpensslHelper().Base64Encode(reinterpret_cast<const unsigned char*>(der.data()),
                                         static_cast<int>(der.size()));
}

// root -> ca1 -> ... -> caN -> leaf; the CA at expiredDepth (counted from the leaf, 0 = none)
// has expired.
struct Chain {
    Identity root;
    std::vector<Identity> cas;
    Identity leaf;
    // Only the intermediates are carried: the root must come from ROOT_CERT, and the leaf is the
    // signer. The pointers stay owned by the Chain.
    std::vector<X509*> carried() const {
        std::vector<X509*> certs;
        for (const Identity& ca : cas) certs.push_back(ca.cert.get());
        return certs;
    }
};

Chain chainOf(int intermediates, int expiredDepth) {
    Chain chain{TestPki::makeRoot("Deep Root"), {}, {}};
    for (int i = 0; i < intermediates; ++i) {
        // Depth counts from the leaf: the first CA made, right under the root, gets depth equal to
        // intermediates, and the last gets 1. With 6 intermediates and expiredDepth 5, i = 1 makes
        // the second CA expired; expiredDepth 0 matches none.
        int depth = intermediates - i;
        // The reference into cas is used only by makeIssued, which runs before push_back can move
        // the vector's elements.
        const Identity& issuer = i == 0 ? chain.root : chain.cas.back();
        chain.cas.push_back(TestPki::makeIssued(
            "Deep CA " + std::to_string(i + 1), issuer,
            depth == expiredDepth ? validFor(-400, -30, true) : TestPki::caOptions()));
    }
    // With no intermediates, the root issues the leaf directly.
    chain.leaf =
        TestPki::makeIssued("Deep Signer", chain.cas.empty() ? chain.root : chain.cas.back());
    return chain;
}

class COpensslHelperPkcs7 : public testing::Test {
protected:
    // One PKI is made once for the whole suite: Test Root issues Test CA, which issues Test
    // Signer, and an unrelated Other Root issues Other Signer. Each identity is made after its
    // issuer.
    static void SetUpTestSuite() {
        s_root = new Identity(TestPki::makeRoot("Test Root"));
        s_intermediate =
            new Identity(TestPki::makeIssued("Test CA", *s_root, TestPki::caOptions()));
        s_signer = new Identity(TestPki::makeIssued("Test Signer", *s_intermediate));
        s_otherRoot = new Identity(TestPki::makeRoot("Other Root"));
        s_otherSigner = new Identity(TestPki::makeIssued("Other Signer", *s_otherRoot));
    }
    // Frees the five identities created in SetUpTestSuite.
    static void TearDownTestSuite() {
        for (Identity* identity : {s_root, s_intermediate, s_signer, s_otherRoot, s_otherSigner}) {
            delete identity;
        }
    }

    // Carries only Test CA, so the chain reaches Test Root only for a signer that Test CA issued.
    static std::string signedByChainOf(const Identity& signer) {
        return base64(TestPki::signDer(kCatalogue, signer, {s_intermediate->cert.get()}));
    }

    static Identity* s_root;
    static Identity* s_intermediate;
    static Identity* s_signer;
    static Identity* s_otherRoot;
    static Identity* s_otherSigner;
};

Identity* COpensslHelperPkcs7::s_root;
Identity* COpensslHelperPkcs7::s_intermediate;
Identity* COpensslHelperPkcs7::s_signer;
Identity* COpensslHelperPkcs7::s_otherRoot;
Identity* COpensslHelperPkcs7::s_otherSigner;

struct Case {
    const char* name;
    std::function<std::string()> message;  // base64 text
    // The exact return value: 0 on success, 100 for input that does not decode, 200 for a message
    // that is not signed data or has no signers, 300 plus the X509 error for a chain failure, a
    // bare 300 when the signer certificate is absent, and 400 for a signature that does not match.
    int code;
    // When true, the content must equal kCatalogue after the call; when false, it must differ from
    // it.
    bool contentDelivered;
    const char* trace;  // expected in the trace output, when not null
};

TEST_F(COpensslHelperPkcs7, CodesOfTheCheck) {
    // The root is set once for every case; the content preset and the captured trace are redone
    // per case.
    RootCertScope root(TestPki::certPem(s_root->cert.get()));
    const Case cases[] = {
        {"chain through an intermediate carried in the message",
         [] { return signedByChainOf(*s_signer); }, 0, true, nullptr},
        {"signer issued by the root itself",
         [] {
             // Issued straight by Test Root, so no intermediate needs carrying.
             Identity direct = TestPki::makeIssued("Direct Signer", *s_root);
             return base64(TestPki::signDer(kCatalogue, direct));
         },
         0, true, nullptr},
        {"expired signer",
         [] {
             // Validity periods are not enforced: expired and not-yet-valid signers still give 0,
             // and the verify error is only printed.
             return signedByChainOf(TestPki::makeIssued("Old", *s_intermediate, validFor(-90, -1)));
         },
         0, true, "verify error:num=10:certificate has expired\n"},
        {"not yet valid signer",
         [] {
             return signedByChainOf(TestPki::makeIssued("New", *s_intermediate, validFor(30, 90)));
         },
         0, true, "verify error:num=9:certificate is not yet valid\n"},
        {"expired intermediate",
         [] {
             // An expired intermediate also gives 0, and no particular trace is expected.
             Identity ca = TestPki::makeIssued("Old CA", *s_root, validFor(-400, -1, true));
             Identity signer = TestPki::makeIssued("Signer of Old CA", ca);
             return base64(TestPki::signDer(kCatalogue, signer, {ca.cert.get()}));
         },
         0, true, nullptr},
        {"intermediate not carried", [] { return base64(TestPki::signDer(kCatalogue, *s_signer)); },
         300 + X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, true, "verify error:num=20:"},
        {"signer under another root",
         [] { return base64(TestPki::signDer(kCatalogue, *s_otherSigner)); },
         300 + X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, true, nullptr},
        {"signer under another root carried in the message",
         [] {
             // Carrying Other Root completes the chain at a self-signed root the store does not
             // trust, so the error is 19 rather than 20.
             return base64(TestPki::signDer(kCatalogue, *s_otherSigner, {s_otherRoot->cert.get()}));
         },
         300 + X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, true, "verify error:num=19:"},
        {"signer not meant for signing messages",
         [] {
             // A certificate whose only extended key usage is codeSigning fails the purpose check.
             CertOptions options;
             options.extendedKeyUsage = "codeSigning";
             return signedByChainOf(TestPki::makeIssued("Code Signer", *s_intermediate, options));
         },
         300 + X509_V_ERR_INVALID_PURPOSE, true, nullptr},
        {"signer certificate left out of the message",
         [] {
             // PKCS7_NOCERTS leaves the signer's certificate out, so the signer cannot be found
             // and the code is a bare 300, yet the content is still returned.
             return base64(
                 TestPki::toDer(TestPki::sign(kCatalogue, {s_signer}, {s_intermediate->cert.get()},
                                              PKCS7_BINARY | PKCS7_NOCERTS)
                                    .get()));
         },
         300, true, nullptr},
        {"second of two signers under another root",
         [] {
             // Every signer must verify: Test Signer passes, but Other Signer's missing issuer
             // fails the whole check with error 20.
             return base64(TestPki::toDer(
                 TestPki::sign(kCatalogue, {s_signer, s_otherSigner}, {s_intermediate->cert.get()})
                     .get()));
         },
         300 + X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, true, nullptr},
        {"tampered content",
         [] {
             std::string der =
                 TestPki::signDer(kCatalogue, *s_signer, {s_intermediate->cert.get()});
             // Changes one byte of the signed content inside the DER while keeping its length; the
             // digest then fails with 400, and whatever content comes back is not kCatalogue.
             der[der.find("axinfo")] = 'A';
             return base64(der);
         },
         400, false, nullptr},
        {"tampered signature",
         [] {
             OpensslPtr::Pkcs7 message =
                 TestPki::sign(kCatalogue, {s_signer}, {s_intermediate->cert.get()});
             PKCS7_SIGNER_INFO* info =
                 sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(message.get()), 0);
             // Flips the lowest bit of byte 10 of the first signer's encrypted digest; the content
             // is intact and is returned, with code 400.
             info->enc_digest->data[10] ^= 0x01;
             return base64(TestPki::toDer(message.get()));
         },
         400, true, nullptr},
        {"empty signer set",
         [] {
             OpensslPtr::Pkcs7 message =
                 TestPki::sign(kCatalogue, {s_signer}, {s_intermediate->cert.get()});
             STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(message.get());
             // Pops and frees every signer info, leaving a signed-data message with no signers,
             // which gives 200.
             while (sk_PKCS7_SIGNER_INFO_num(infos) > 0) {
                 PKCS7_SIGNER_INFO_free(sk_PKCS7_SIGNER_INFO_pop(infos));
             }
             return base64(TestPki::toDer(message.get()));
         },
         200, true, nullptr},
        {"plain data, not signed data",
         [] {
             // A data-type PKCS#7 that carries the catalogue bytes unsigned gives 200 and no
             // content.
             OpensslPtr::Pkcs7 message(PKCS7_new());
             PKCS7_set_type(message.get(), NID_pkcs7_data);
             ASN1_OCTET_STRING_set(message->d.data,
                                   reinterpret_cast<const unsigned char*>(kCatalogue.data()),
                                   static_cast<int>(kCatalogue.size()));
             return base64(TestPki::toDer(message.get()));
         },
         200, false, nullptr},
        {"bytes that are not DER", [] { return base64("<axinfo>not signed</axinfo>"); }, 100, false,
         nullptr},
        {"text that is not base64", [] { return std::string("@@@@ not base64 @@@@"); }, 100, false,
         nullptr},
        {"nothing", [] { return std::string(); }, 100, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.message();
        // Preset so that a call which never writes the content is seen as not delivering it.
        std::string content = "left over";
        // Stdout is captured around the call alone, since the check prints verify errors there.
        testing::internal::CaptureStdout();
        int code = COpensslHelper().VerifyPkcs7(text, content);
        std::string trace = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.code);
        if (c.contentDelivered) {
            EXPECT_EQ(content, kCatalogue);
        } else {
            EXPECT_NE(content, kCatalogue);
        }
        if (c.trace != nullptr) {
            // The expected trace is matched as a substring, so the rest of the output may vary.
            EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        }
    }
}

TEST_F(COpensslHelperPkcs7, MessageWithLineBreaksOfAnyKindVerifies) {
    RootCertScope root(TestPki::certPem(s_root->cert.get()));
    // Three spellings of one message: as encoded, with every line feed turned into CR LF, and with
    // line feeds removed; each must verify and give the catalogue.
    std::string text = signedByChainOf(*s_signer);
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string flat;
    for (char c : text) {
        if (c != '\n') flat += c;
    }
    for (const std::string& variant : {text, crlf, flat}) {
        std::string content;
        EXPECT_EQ(COpensslHelper().VerifyPkcs7(variant, content), 0);
        EXPECT_EQ(content, kCatalogue);
    }
}

TEST_F(COpensslHelperPkcs7, RootThatDoesNotParseTrustsNothing) {
    std::string text = signedByChainOf(*s_signer);
    for (const char* pem : {"-----BEGIN CERTIFICATE-----\nnonsense\n-----END CERTIFICATE-----\n",
                            "", static_cast<const char*>(nullptr)}) {
        // ROOT_CERT is set by hand because RootCertScope cannot hold a null pointer in its
        // std::string; it is restored before the expectations.
        const char* saved = ROOT_CERT;
        ROOT_CERT = pem;
        std::string content;
        testing::internal::CaptureStdout();
        int code = COpensslHelper().VerifyPkcs7(text, content);
        testing::internal::GetCapturedStdout();
        ROOT_CERT = saved;
        // With no usable root nothing is trusted, so the chain fails with error 20 and the content
        // is still returned.
        EXPECT_EQ(code, 300 + X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
        EXPECT_EQ(content, kCatalogue);
    }
}

// Errors are forgiven only below depth 6; a long chain as such is no error.
TEST_F(COpensslHelperPkcs7, ChainsOfDepthSixOrMore) {
    // The leaf is depth 0 and the CA right under the root has depth equal to intermediates, so {6,
    // 6} expires the top CA; that error comes back as X509_V_ERR_CERT_CHAIN_TOO_LONG, while the
    // expiry at depth 5 is forgiven.
    struct DeepCase {
        int intermediates;
        int expiredDepth;
        int code;
    } cases[] = {
        {6, 0, 0},
        {6, 5, 0},
        {6, 6, 300 + X509_V_ERR_CERT_CHAIN_TOO_LONG},
        {7, 7, 300 + X509_V_ERR_CERT_CHAIN_TOO_LONG},
    };
    for (const DeepCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.intermediates) + " intermediates, expired at depth " +
                     std::to_string(c.expiredDepth));
        // Each case builds its own root and trusts only that root for the iteration.
        Chain chain = chainOf(c.intermediates, c.expiredDepth);
        RootCertScope root(TestPki::certPem(chain.root.cert.get()));
        std::string content;
        testing::internal::CaptureStdout();
        int code = COpensslHelper().VerifyPkcs7(
            base64(TestPki::signDer(kCatalogue, chain.leaf, chain.carried())), content);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.code);
    }
    // A chain that does not reach the root fails at depth 6 with the chain-too-long error.
    Chain foreign = chainOf(6, 0);
    // Test Root is trusted while the chain ends at its own root; six CAs are carried, so the top
    // one sits at depth 6, and its missing issuer, printed as error 20, is returned as chain too
    // long.
    RootCertScope root(TestPki::certPem(s_root->cert.get()));
    std::string content;
    testing::internal::CaptureStdout();
    int code = COpensslHelper().VerifyPkcs7(
        base64(TestPki::signDer(kCatalogue, foreign.leaf, foreign.carried())), content);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("verify error:num=20:"),
              std::string::npos);
    EXPECT_EQ(code, 300 + X509_V_ERR_CERT_CHAIN_TOO_LONG);
}

TEST_F(COpensslHelperPkcs7, SignerListHoldsEveryVerifiedSigner) {
    // Second Signer is issued directly by Test Root, while Test Signer needs the carried Test CA,
    // so both paths are covered in one message.
    Identity second = TestPki::makeIssued("Second Signer", *s_root);
    std::string der = TestPki::toDer(
        TestPki::sign(kCatalogue, {s_signer, &second}, {s_intermediate->cert.get()}).get());
    // Builds a store with the test root and verify_callback so that verify_PKCS7 can be called on
    // raw DER.
    OpensslPtr::X509Store store(X509_STORE_new());
    X509_STORE_add_cert(store.get(), s_root->cert.get());
    X509_STORE_set_verify_cb(store.get(), verify_callback);
    // A non-null sentinel that is never dereferenced; it shows that verify_PKCS7 overwrites the
    // out parameter.
    STACK_OF(X509)* signers = reinterpret_cast<STACK_OF(X509)*>(1);
    std::string content;
    EXPECT_EQ(
        COpensslHelper().verify_PKCS7(reinterpret_cast<const unsigned char*>(der.data()),
                                      static_cast<int>(der.size()), store.get(), &signers, content),
        0);
    // The caller owns the returned stack, which holds the signers in message order.
    OpensslPtr::X509Stack owned(signers);
    ASSERT_NE(signers, nullptr);
    ASSERT_EQ(sk_X509_num(signers), 2);
    EXPECT_EQ(X509_cmp(sk_X509_value(signers, 0), s_signer->cert.get()), 0);
    EXPECT_EQ(X509_cmp(sk_X509_value(signers, 1), second.cert.get()), 0);
    EXPECT_EQ(content, kCatalogue);

    // Before the signers are known the list stays null.
    signers = reinterpret_cast<STACK_OF(X509)*>(1);
    // A single byte is not DER: the call returns 100 and still replaces the sentinel with null.
    EXPECT_EQ(COpensslHelper().verify_PKCS7(reinterpret_cast<const unsigned char*>("x"), 1,
                                            store.get(), &signers, content),
              100);
    EXPECT_EQ(signers, nullptr);
}

TEST_F(COpensslHelperPkcs7, LoadX509PemReadsOneCertificateOrNothing) {
    COpensslHelper helper;
    // The returned certificate belongs to the caller and is freed by the wrapper.
    OpensslPtr::X509Cert cert(helper.load_X509_PEM(TestPki::certPem(s_root->cert.get()).c_str()));
    ASSERT_TRUE(cert);
    EXPECT_EQ(X509_cmp(cert.get(), s_root->cert.get()), 0);
    EXPECT_EQ(helper.load_X509_PEM("not a certificate"), nullptr);
    EXPECT_EQ(helper.load_X509_PEM(""), nullptr);
    // A null pointer, like text that is not PEM and an empty string, gives nullptr.
    EXPECT_EQ(helper.load_X509_PEM(nullptr), nullptr);
}

TEST(COpensslHelperRootCert, CompiledInRootParses) {
    ASSERT_NE(ROOT_CERT, nullptr);
    // Reads the ROOT_CERT value the program starts with, since nothing in this test changes it.
    OpensslPtr::X509Cert root(COpensslHelper().load_X509_PEM(ROOT_CERT));
    ASSERT_TRUE(root);
    // X509_check_ca gives 1 for a v3 certificate whose basic constraints mark it as a CA.
    EXPECT_EQ(X509_check_ca(root.get()), 1);
}

}  // namespace
