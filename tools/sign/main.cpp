// quillmar-sign: turns a catalogue into the base64 PKCS#7 signed-data text a page passes as
// "axinfo", and checks such a text against a root exactly as the plug-in does.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "common/Trace.h"
#include "manager/COpensslHelper.h"
#include "manager/OpensslPtr.h"
#include "manager/SignatureCodes.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/SharedOptions.h"
#include "tools/sign/CatalogueSigner.h"
#include "tools/sign/ExpireDateElement.h"

namespace {

const int kExitFailed = 1;
const int kExitUsage = quillmar::cli::kExitUsage;

void complain(const std::string& text) {
    std::fprintf(stderr, "quillmar-sign: %s\n", text.c_str());
}

struct SignArguments {
    std::string key, cert, chain, catalogue;
    bool oneLine = false;
    std::optional<int> expireDays;  // write an expireDate this many days ahead before signing
};

struct VerifyArguments {
    std::string root, signedText;
};

int sign(const SignArguments& args) {
    std::string catalogue;
    if (!quillmar::sign::readWholeFile(args.catalogue, catalogue)) {
        complain("cannot read " + args.catalogue);
        return kExitFailed;
    }
    if (args.expireDays) {
        const std::time_t expiry =
            quillmar::sign::expiryAfterDays(*args.expireDays, std::time(nullptr));
        std::string error;
        if (!quillmar::sign::insertExpireDate(catalogue, expiry, error)) {
            complain(error);
            return kExitFailed;
        }
    }
    quillmar::sign::SignerFiles files{args.key, args.cert, args.chain};
    quillmar::sign::SignResult result = quillmar::sign::signCatalogue(files, catalogue);
    if (!result.ok) {
        complain(result.error);
        return kExitFailed;
    }
    if (!result.warning.empty()) complain("warning: " + result.warning);
    std::string text =
        COpensslHelper().Base64Encode(reinterpret_cast<const unsigned char*>(result.der.data()),
                                      static_cast<int>(result.der.size()));
    if (args.oneLine) {
        std::string oneLine;
        for (char c : text) {
            if (c != '\n') oneLine += c;
        }
        text.swap(oneLine);
    }
    text += '\n';
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : kExitFailed;
}

int verify(const VerifyArguments& args) {
    std::string rootPem, text;
    if (!quillmar::sign::readWholeFile(args.root, rootPem)) {
        complain("cannot read " + args.root);
        return kExitUsage;
    }
    if (!OpensslPtr::X509Cert(COpensslHelper().load_X509_PEM(rootPem.c_str()))) {
        complain(args.root + " holds no PEM certificate");
        return kExitUsage;
    }
    if (!quillmar::sign::readWholeFile(args.signedText, text)) {
        complain("cannot read " + args.signedText);
        return kExitUsage;
    }

    // The check traces on standard output, which here carries the content alone: its lines go
    // to standard error with the code.
    Trace::redirect(stderr);
    ROOT_CERT = rootPem.c_str();
    std::string content;
    const int code = COpensslHelper().VerifyPkcs7(text, content);
    std::fprintf(stderr, "code %d: %s\n", code, signatureCodeMeaning(code).c_str());
    if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() ||
        std::fflush(stdout) != 0) {
        complain("cannot write the content");
        return kExitFailed;
    }
    return code == COpensslHelper::VERIFY_OK ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    using quillmar::cli::addRequiredPath;
    SignArguments signArgs;
    VerifyArguments verifyArgs;
    auto app = quillmar::cli::makeCommandLine(
        "quillmar-sign", "Signs catalogues for a page's \"axinfo\" and checks signed ones.");
    app->require_subcommand(1);

    CLI::App* signCommand =
        app->add_subcommand("sign", "Prints the signed-data text of a catalogue.")
            ->footer(
                "Prints the base64 PKCS#7 signed-data text of the catalogue, in lines of 64\n"
                "characters or one line with --oneline. With --expire-days the plug-in refuses\n"
                "the signed text after that moment.");
    addRequiredPath(*signCommand, "--key", signArgs.key, "the signer's private key", "KEY.pem");
    addRequiredPath(*signCommand, "--cert", signArgs.cert, "the signer's certificate", "CERT.pem");
    signCommand->add_option("--chain", signArgs.chain, "intermediate certificates to carry")
        ->type_name("CHAIN.pem");
    signCommand->add_flag("--oneline", signArgs.oneLine, "print the text on one line");
    signCommand
        ->add_option("--expire-days", signArgs.expireDays,
                     "first write an expireDate N days from now into\nthe catalogue (1 to " +
                         std::to_string(quillmar::sign::kMaxExpireDays) + ")")
        ->check(CLI::Range(1, quillmar::sign::kMaxExpireDays).description(""))
        ->type_name("N");
    addRequiredPath(*signCommand, "CATALOGUE.xml", signArgs.catalogue, "the catalogue to sign");

    CLI::App* verifyCommand =
        app->add_subcommand("verify", "Checks a signed text as the plug-in does.")
            ->footer(
                "Writes the signed content to standard output and \"code N: meaning\" to\n"
                "standard error (0 verified, 100 not DER, 200 not signed, 300+n chain error n,\n"
                "400 digest or signature mismatch); exits 0 only for code 0.");
    addRequiredPath(*verifyCommand, "--root", verifyArgs.root, "the root certificate to trust",
                    "ROOT.pem");
    addRequiredPath(*verifyCommand, "SIGNED.txt", verifyArgs.signedText, "the signed text");

    if (const auto status = quillmar::cli::parseCommandLine(*app, argc, argv)) return *status;
    return signCommand->parsed() ? sign(signArgs) : verify(verifyArgs);
}
