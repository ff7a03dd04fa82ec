// quillmar-sign: turns a catalogue into the base64 PKCS#7 signed-data text a page passes as
// "axinfo", and checks such a text against a root exactly as the plug-in does.
#include <cstdio>
#include <iostream>
#include <ctime>
#include <optional>
#include <string>

#include "common/Trace.h"
#include "manager/COpensslHelper.h"
#include "manager/OpensslPtr.h"
#include "manager/SignatureCodes.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/Refusal.h"
#include "tools/cli/SharedOptions.h"
#include "tools/sign/CatalogueCheck.h"
#include "tools/sign/CatalogueSigner.h"
#include "tools/sign/ExpireDateElement.h"

namespace {

// Signing failures and write failures exit with the same status as refused input, so a caller sees
// one failing code for all of them.
const int kExitFailed = quillmar::cli::kExitBadInput;
const char kTool[] = "quillmar-sign";

// Messages that are not refusals of an input go to standard error with the tool's name in front.
void complain(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kTool, text.c_str());
}

// Refusals go through the shared helper, and its return value is the exit status the caller passes
// on.
int refuse(const std::string& subject, const std::string& reason) {
    return quillmar::cli::refuseInput(std::cerr, kTool, subject, reason);
}

// The whole file, or the refusal of it.
bool readInput(const std::string& path, std::string& content, int& status) {
    std::string reason;
    if (quillmar::cli::readInputFile(path, content, reason)) return true;
    status = refuse(path, reason);
    return false;
}

struct SignArguments {
    std::string key, cert, chain, catalogue;
    bool oneLine = false;
    bool force = false;             // sign what the plug-in will refuse (said loudly)
    std::optional<int> expireDays;  // write an expireDate this many days ahead before signing
};

struct VerifyArguments {
    std::string root, signedText;
};

// Something the plug-in will refuse: refused, or with --force signed anyway after saying so.
bool refusedUnlessForced(const SignArguments& args, const std::string& subject,
                         const std::string& reason, int& status) {
    // Without --force the refusal status is stored and true tells the caller to stop; with it a
    // warning is printed and false lets signing go on.
    if (!args.force) {
        status = refuse(subject, reason + " (--force signs it anyway)");
        return true;
    }
    complain("WARNING: --force: " + subject + " " + reason +
             "; signing anyway: the plug-in will refuse the signed text");
    return false;
}

int sign(const SignArguments& args) {
    int status = 0;
    std::string catalogue;
    if (!readInput(args.catalogue, catalogue, status)) return status;
    // What is no XML at all is refused even with --force: there is no catalogue to sign.
    const std::string notCatalogue = quillmar::sign::notCatalogueReason(catalogue);
    if (!notCatalogue.empty()) return refuse(args.catalogue, notCatalogue);
    // The expireDate is written before the catalogue refusal check, so the text that is checked
    // and signed is the one carrying the new element; a catalogue that already has one is refused
    // here.
    if (args.expireDays) {
        const std::time_t expiry =
            quillmar::sign::expiryAfterDays(*args.expireDays, std::time(nullptr));
        std::string error;
        if (!quillmar::sign::insertExpireDate(catalogue, expiry, error))
            return refuse(args.catalogue, error);
    }
    // Each PEM path is checked for readability before signing starts; an empty path, as for an
    // absent --chain, is skipped rather than refused.
    for (const std::string* pem : {&args.key, &args.cert, &args.chain}) {
        const std::string reason = pem->empty() ? "" : quillmar::cli::unreadableFileReason(*pem);
        if (!reason.empty()) return refuse(*pem, reason);
    }
    // An empty reason means the plug-in takes the catalogue; any other text is the reason it would
    // refuse it.
    const std::string refusal = quillmar::sign::catalogueRefusal(catalogue);
    if (!refusal.empty() && refusedUnlessForced(args, args.catalogue, refusal, status))
        return status;
    quillmar::sign::SignerFiles files{args.key, args.cert, args.chain};
    // A failed signing ends the run with the signer's error; a warning about the certificate is
    // only looked at after the signature exists.
    quillmar::sign::SignResult result = quillmar::sign::signCatalogue(files, catalogue);
    if (!result.ok) {
        complain(result.error);
        return kExitFailed;
    }
    // The warning is charged to the certificate file, and on refusal nothing is written to
    // standard output.
    if (!result.warning.empty() && refusedUnlessForced(args, args.cert, result.warning, status))
        return status;
    std::string text =
        COpensslHelper().Base64Encode(reinterpret_cast<const unsigned char*>(result.der.data()),
                                      static_cast<int>(result.der.size()));
    // Only the newlines of the base64 text are dropped, so its 64-character lines become one line.
    if (args.oneLine) {
        std::string oneLine;
        for (char c : text) {
            if (c != '\n') oneLine += c;
        }
        text.swap(oneLine);
    }
    // One newline ends the output in both forms.
    text += '\n';
    // Both the write and the flush are checked, so a closed pipe or a full disk gives a failing
    // status rather than a cut text with status 0.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : kExitFailed;
}

int verify(const VerifyArguments& args) {
    int status = 0;
    std::string rootPem, text;
    if (!readInput(args.root, rootPem, status)) return status;
    // The root is parsed here only to refuse a file holding no certificate before the signed text
    // is read.
    if (!OpensslPtr::X509Cert(COpensslHelper().load_X509_PEM(rootPem.c_str())))
        return refuse(args.root, "holds no PEM certificate");
    if (!readInput(args.signedText, text, status)) return status;

    // The check traces on standard output, which here carries the content alone: its lines go
    // to standard error with the code.
    Trace::redirect(stderr);
    // ROOT_CERT points into rootPem, which stays alive until VerifyPkcs7 has returned within this
    // function.
    ROOT_CERT = rootPem.c_str();
    std::string content;
    const int code = COpensslHelper().VerifyPkcs7(text, content);
    // The code and its meaning are printed for every result, success included.
    std::fprintf(stderr, "code %d: %s\n", code, signatureCodeMeaning(code).c_str());
    // The content is written even when the code is not VERIFY_OK, so only the exit status tells a
    // caller whether to trust it.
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
    // Exactly one of the two subcommands must be given, so the final choice needs to test only
    // sign.
    app->require_subcommand(1);

    CLI::App* signCommand =
        app->add_subcommand("sign", "Prints the signed-data text of a catalogue.")
            ->footer(
                "Prints the base64 PKCS#7 signed-data text of the catalogue, in lines of 64\n"
                "characters or one line with --oneline. With --expire-days the plug-in refuses\n"
                "the signed text after that moment. Refuses (exit status 1) what the plug-in\n"
                "would refuse unless --force is given.");
    addRequiredPath(*signCommand, "--key", signArgs.key, "the signer's private key", "KEY.pem");
    addRequiredPath(*signCommand, "--cert", signArgs.cert, "the signer's certificate", "CERT.pem");
    signCommand->add_option("--chain", signArgs.chain, "intermediate certificates to carry")
        ->type_name("CHAIN.pem");
    signCommand->add_flag("--oneline", signArgs.oneLine, "print the text on one line");
    signCommand->add_flag(
        "--force", signArgs.force,
        "sign even what the plug-in will refuse (a\ncatalogue it does not take, a "
        "certificate not\nfor S/MIME signing), with a warning");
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

    // A status from parsing, as after help or a bad option, ends the run before any work.
    if (const auto status = quillmar::cli::parseCommandLine(*app, argc, argv)) return *status;
    // verify runs whenever sign was not the subcommand parsed, which holds because exactly one is
    // required.
    return signCommand->parsed() ? sign(signArgs) : verify(verifyArgs);
}
