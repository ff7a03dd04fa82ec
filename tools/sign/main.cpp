// quillmar-sign: turns a catalogue into the base64 PKCS#7 signed-data text a page passes as
// "axinfo", and checks such a text against a root exactly as the plug-in does.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "manager/COpensslHelper.h"
#include "manager/OpensslPtr.h"
#include "tools/sign/CatalogueSigner.h"
#include "tools/sign/ExpireDateElement.h"

namespace {

const char kUsage[] =
    "usage: quillmar-sign sign --key KEY.pem --cert CERT.pem [--chain CHAIN.pem] [--oneline]\n"
    "                          [--expire-days N] CATALOGUE.xml\n"
    "       quillmar-sign verify --root ROOT.pem SIGNED.txt\n"
    "sign    prints the base64 PKCS#7 signed-data text of the catalogue (lines of 64\n"
    "        characters, or one line with --oneline); CHAIN.pem holds intermediates.\n"
    "        --expire-days N first writes an expireDate N days (1 to 36500) from now into\n"
    "        the catalogue: the plug-in refuses the signed text after that moment.\n"
    "verify  writes the signed content to standard output and the code of the check\n"
    "        (0 = verified) to standard error; exits 0 only when the code is 0.\n";

const int kExitFailed = 1;
const int kExitUsage = 2;

int usage() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

void complain(const std::string& text) {
    std::fprintf(stderr, "quillmar-sign: %s\n", text.c_str());
}

struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> flags;
    std::vector<std::string> files;
};

// Options that take a value are listed in valued; others in flags. False on anything else.
bool parse(int argc, char** argv, const std::vector<std::string>& valued,
           const std::vector<std::string>& flags, Arguments& out) {
    for (int i = 2; i < argc; ++i) {
        std::string word = argv[i];
        bool isValued = false, isFlag = false;
        for (const std::string& v : valued) isValued |= word == v;
        for (const std::string& f : flags) isFlag |= word == f;
        if (isValued) {
            if (i + 1 >= argc || out.options.count(word)) return false;
            out.options[word] = argv[++i];
        } else if (isFlag) {
            out.flags.push_back(word);
        } else if (word.size() > 1 && word[0] == '-') {
            return false;
        } else {
            out.files.push_back(word);
        }
    }
    return out.files.size() == 1;
}

int sign(int argc, char** argv) {
    Arguments args;
    if (!parse(argc, argv, {"--key", "--cert", "--chain", "--expire-days"}, {"--oneline"}, args) ||
        !args.options.count("--key") || !args.options.count("--cert")) {
        return usage();
    }
    std::string catalogue;
    if (!quillmar::sign::readWholeFile(args.files[0], catalogue)) {
        complain("cannot read " + args.files[0]);
        return kExitFailed;
    }
    if (args.options.count("--expire-days")) {
        std::time_t expiry = 0;
        if (!quillmar::sign::expiryAfterDays(args.options["--expire-days"], std::time(nullptr),
                                             expiry)) {
            complain("--expire-days takes a whole number of days from 1 to 36500");
            return kExitUsage;
        }
        std::string error;
        if (!quillmar::sign::insertExpireDate(catalogue, expiry, error)) {
            complain(error);
            return kExitFailed;
        }
    }
    quillmar::sign::SignerFiles files{args.options["--key"], args.options["--cert"],
                                      args.options["--chain"]};
    quillmar::sign::SignResult result = quillmar::sign::signCatalogue(files, catalogue);
    if (!result.ok) {
        complain(result.error);
        return kExitFailed;
    }
    if (!result.warning.empty()) complain("warning: " + result.warning);
    std::string text =
        COpensslHelper().Base64Encode(reinterpret_cast<const unsigned char*>(result.der.data()),
                                      static_cast<int>(result.der.size()));
    if (!args.flags.empty()) {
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

std::string meaningOf(int code) {
    switch (code) {
        case COpensslHelper::VERIFY_OK:
            return "every signer verified";
        case COpensslHelper::VERIFY_NOT_DER:
            return "not a DER PKCS#7 structure";
        case COpensslHelper::VERIFY_NOT_SIGNED:
            return "no signer information (not signed data)";
        case COpensslHelper::VERIFY_SIGNATURE_FAILED:
            return "the message digest or the signature of a signer does not match";
        case COpensslHelper::VERIFY_CHAIN_FAILED:
            return "a signer's certificate is not in the message";
        default:
            return std::string("a signer's chain did not verify: ") +
                   X509_verify_cert_error_string(code - COpensslHelper::VERIFY_CHAIN_FAILED);
    }
}

int verify(int argc, char** argv) {
    Arguments args;
    if (!parse(argc, argv, {"--root"}, {}, args) || !args.options.count("--root")) return usage();
    std::string rootPem, text;
    if (!quillmar::sign::readWholeFile(args.options["--root"], rootPem)) {
        complain("cannot read " + args.options["--root"]);
        return kExitUsage;
    }
    if (!OpensslPtr::X509Cert(COpensslHelper().load_X509_PEM(rootPem.c_str()))) {
        complain(args.options["--root"] + " holds no PEM certificate");
        return kExitUsage;
    }
    if (!quillmar::sign::readWholeFile(args.files[0], text)) {
        complain("cannot read " + args.files[0]);
        return kExitUsage;
    }

    // The check traces on standard output, which here carries the content alone: its lines go
    // to standard error with the code.
    ROOT_CERT = rootPem.c_str();
    std::string content;
    std::fflush(stdout);
    int savedOut = dup(STDOUT_FILENO);
    if (savedOut < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        complain("cannot redirect standard output");
        return kExitFailed;
    }
    int code = COpensslHelper().VerifyPkcs7(text, content);
    std::fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);

    std::fprintf(stderr, "code %d: %s\n", code, meaningOf(code).c_str());
    if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() ||
        std::fflush(stdout) != 0) {
        complain("cannot write the content");
        return kExitFailed;
    }
    return code == COpensslHelper::VERIFY_OK ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "sign") return sign(argc, argv);
    if (command == "verify") return verify(argc, argv);
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return usage();
}
