#include "manager/COpensslHelper.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "common/Trace.h"
#include "manager/OpensslPtr.h"

using namespace OpensslPtr;

namespace {

// Files are hashed in blocks this large: small blocks cost a library round trip per KiB, and
// this matches what a plain read loop over the same file does.
const int kHashReadBlock = 64 * 1024;
const int kBase64ReadBlock = 1024;
const int kContentReadBlock = 4096;
// Errors found this deep in a chain are never forgiven (see verify_callback).
const int kMaxForgivingDepth = 6;

// Registration is process-wide and repeating it is harmless.
void registerAlgorithms() {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

std::string hexOf(const unsigned char* data, int length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    if (data == nullptr || length <= 0) return hex;
    hex.reserve(static_cast<size_t>(length) * 2);
    for (int i = 0; i < length; ++i) {
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 0x0f];
    }
    return hex;
}

// The hex digest of a file; false (after the caller's trace line) when the algorithm is not
// usable. A file that cannot be opened or read is hashed as no data.
bool hexDigestOfFile(const char* caller, const std::string& algorithm, const std::string& path,
                     std::string& hex) {
    registerAlgorithms();
    const EVP_MD* md = EVP_get_digestbyname(algorithm.c_str());
    Bio digest(BIO_new(BIO_f_md()));
    if (md == nullptr || !digest || BIO_set_md(digest.get(), md) <= 0) {
        trace("%s:not supported alogorithm:%s\n", caller, algorithm.c_str());
        ERR_clear_error();
        return false;
    }
    // A name with a NUL in it names no file (rather than a shorter one).
    BIO* file = path.find('\0') == std::string::npos ? BIO_new_file(path.c_str(), "rb") : nullptr;
    if (file != nullptr) {
        BIO_push(digest.get(), file);
        std::vector<char> block(kHashReadBlock);
        while (BIO_read(digest.get(), block.data(), kHashReadBlock) > 0) {
        }
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    int length = BIO_gets(digest.get(), reinterpret_cast<char*>(value), EVP_MAX_MD_SIZE);
    ERR_clear_error();
    if (length <= 0) {
        trace("%s:not supported alogorithm:%s\n", caller, algorithm.c_str());
        return false;
    }
    hex = hexOf(value, length);
    return true;
}

// Closes a descriptor when it goes out of scope.
struct FileDescriptor {
    explicit FileDescriptor(int value) : fd(value) {}
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

void printTimeLine(BIO* out, const ASN1_TIME* time) {
    ASN1_TIME_print(out, time);
    BIO_printf(out, "\n");
}

}  // namespace

std::string COpensslHelper::HashFile(const std::string& algorithm, const std::string& path) {
    std::string hex;
    hexDigestOfFile("fileHash", algorithm, path, hex);
    return hex;
}

std::vector<std::string> COpensslHelper::HashFileDigests(const std::vector<std::string>& algorithms,
                                                         const std::string& path) {
    registerAlgorithms();
    std::vector<std::string> digests(algorithms.size());
    std::vector<MdCtx> contexts;
    std::vector<size_t> slots;  // which entry of digests each context fills
    for (size_t i = 0; i < algorithms.size(); ++i) {
        const EVP_MD* md = EVP_get_digestbyname(algorithms[i].c_str());
        MdCtx context(md != nullptr ? EVP_MD_CTX_new() : nullptr);
        if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
            trace("fileHash:not supported alogorithm:%s\n", algorithms[i].c_str());
            continue;
        }
        contexts.push_back(std::move(context));
        slots.push_back(i);
    }
    if (contexts.empty()) return digests;

    // One read feeds every digest: a package is never read twice however many algorithms its
    // catalogue's entries use.
    FileDescriptor file(path.find('\0') == std::string::npos ? open(path.c_str(), O_RDONLY) : -1);
    if (file.fd >= 0) {
        std::vector<unsigned char> block(kHashReadBlock);
        for (;;) {
            const ssize_t n = read(file.fd, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (MdCtx& context : contexts) {
                EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(n));
            }
        }
    }
    for (size_t k = 0; k < contexts.size(); ++k) {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(contexts[k].get(), value, &length) == 1) {
            digests[slots[k]] = hexOf(value, static_cast<int>(length));
        }
    }
    ERR_clear_error();
    return digests;
}

bool COpensslHelper::VerifyHash(const std::string& algorithm, const std::string& path,
                                const std::string& expectedHex) {
    std::string hex;
    if (!hexDigestOfFile("VerifyHash", algorithm, path, hex)) return false;
    return strcasecmp(hex.c_str(), expectedHex.c_str()) == 0 &&
           expectedHex.find('\0') == std::string::npos;
}

std::string COpensslHelper::HexEncode(const unsigned char* data, int length) {
    return hexOf(data, length);
}

std::string COpensslHelper::Base64Encode(const unsigned char* data, int length) {
    if (data == nullptr || length <= 0) return "";
    BIO* memory = BIO_new(BIO_s_mem());
    Bio chain(BIO_new(BIO_f_base64()));
    if (memory == nullptr || !chain) {
        BIO_free(memory);
        return "";
    }
    BIO_push(chain.get(), memory);
    if (BIO_write(chain.get(), data, length) != length || BIO_flush(chain.get()) != 1) return "";
    BUF_MEM* text = nullptr;
    BIO_get_mem_ptr(memory, &text);
    if (text == nullptr || text->length == 0) return "";
    // The encoder ends its last line with "\n"; callers want the text without it.
    return std::string(text->data, text->length - 1);
}

std::string COpensslHelper::Base64Decode(const std::string& text) {
    std::string oneLine;
    oneLine.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') oneLine += c;
    }
    std::string bytes;
    if (oneLine.empty() || oneLine.size() > static_cast<size_t>(INT_MAX)) return bytes;
    BIO* source = BIO_new_mem_buf(oneLine.data(), static_cast<int>(oneLine.size()));
    Bio chain(BIO_new(BIO_f_base64()));
    if (source == nullptr || !chain) {
        BIO_free(source);
        return bytes;
    }
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    BIO_push(chain.get(), source);
    char block[kBase64ReadBlock];
    int n;
    while ((n = BIO_read(chain.get(), block, sizeof block)) > 0) bytes.append(block, n);
    ERR_clear_error();
    return bytes;
}

X509* COpensslHelper::load_X509_PEM(const char* pem) {
    if (pem == nullptr) return nullptr;
    Bio source(BIO_new_mem_buf(pem, -1));
    if (!source) return nullptr;
    X509* cert = PEM_read_bio_X509(source.get(), nullptr, nullptr, nullptr);
    ERR_clear_error();
    return cert;
}

int COpensslHelper::VerifyPkcs7(const std::string& base64, std::string& content) {
    registerAlgorithms();
    X509Cert root(load_X509_PEM(ROOT_CERT));
    X509Store store(X509_STORE_new());
    if (!store) return VERIFY_CHAIN_FAILED;
    // Without a root that parses the store has no anchor and every chain fails.
    if (root) X509_STORE_add_cert(store.get(), root.get());
    X509_STORE_set_verify_cb(store.get(), verify_callback);

    std::string der = Base64Decode(base64);
    if (der.size() > static_cast<size_t>(INT_MAX)) return VERIFY_NOT_DER;
    STACK_OF(X509)* signers = nullptr;
    int code = verify_PKCS7(reinterpret_cast<const unsigned char*>(der.data()),
                            static_cast<int>(der.size()), store.get(), &signers, content);
    X509Stack discarded(signers);
    ERR_clear_error();
    return code;
}

int COpensslHelper::verify_PKCS7(const unsigned char* der, int length, X509_STORE* store,
                                 STACK_OF(X509) * *signers, std::string& content) {
    if (signers != nullptr) *signers = nullptr;
    content.clear();
    if (der == nullptr || length <= 0) return VERIFY_NOT_DER;
    Bio source(BIO_new_mem_buf(der, length));
    if (!source) return VERIFY_NOT_DER;
    Pkcs7 message(d2i_PKCS7_bio(source.get(), nullptr));
    if (!message) return VERIFY_NOT_DER;

    // The content is read in full before any check: the signers' digests are taken while it
    // streams through the BIO chain.
    Bio data(PKCS7_dataInit(message.get(), nullptr));
    if (data) {
        char block[kContentReadBlock];
        int n;
        while ((n = BIO_read(data.get(), block, sizeof block)) > 0) content.append(block, n);
    }

    // A signer set that is present but empty signs nothing: unsigned content must not pass.
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(message.get());
    if (infos == nullptr || sk_PKCS7_SIGNER_INFO_num(infos) <= 0) return VERIFY_NOT_SIGNED;

    X509Stack verified(sk_X509_new_null());
    int code = VERIFY_OK;
    for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(infos); ++i) {
        PKCS7_SIGNER_INFO* info = sk_PKCS7_SIGNER_INFO_value(infos, i);
        // A fresh context each time: a context keeps the error of its last chain check, and a
        // signer whose certificate is missing must report 0, not an earlier signer's error.
        X509StoreCtx context(X509_STORE_CTX_new());
        if (!context) {
            code = VERIFY_CHAIN_FAILED;
            break;
        }
        int result = PKCS7_dataVerify(store, context.get(), data.get(), message.get(), info);
        if (result == 1) {
            X509* cert = PKCS7_cert_from_signer_info(message.get(), info);
            X509* copy = cert != nullptr ? X509_dup(cert) : nullptr;
            if (copy != nullptr && verified && sk_X509_push(verified.get(), copy) <= 0) {
                X509_free(copy);
            }
        } else if (result == 0) {
            code = VERIFY_CHAIN_FAILED + X509_STORE_CTX_get_error(context.get());
            break;
        } else {
            code = VERIFY_SIGNATURE_FAILED;
            break;
        }
    }
    if (signers != nullptr) *signers = verified.release();
    ERR_clear_error();
    return code;
}

int verify_callback(int ok, X509_STORE_CTX* ctx) {
    // The lines are trace lines: they follow the trace wherever it was sent.
    std::FILE* traceStream = Trace::destination();
    Bio out(traceStream != nullptr ? BIO_new_fp(traceStream, BIO_NOCLOSE) : BIO_new(BIO_s_null()));
    X509* cert = X509_STORE_CTX_get_current_cert(ctx);
    int error = X509_STORE_CTX_get_error(ctx);
    int depth = X509_STORE_CTX_get_error_depth(ctx);
    char name[256] = "";
    if (cert != nullptr) X509_NAME_oneline(X509_get_subject_name(cert), name, sizeof name);

    if (!ok) {
        BIO_printf(out.get(), "verify error:num=%d:%s\n", error,
                   X509_verify_cert_error_string(error));
        if (depth >= kMaxForgivingDepth) {
            ok = 0;
            X509_STORE_CTX_set_error(ctx, X509_V_ERR_CERT_CHAIN_TOO_LONG);
        }
    }
    // Validity periods are ignored on purpose: stored signed catalogues rely on it.
    switch (X509_STORE_CTX_get_error(ctx)) {
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
            if (cert != nullptr) printTimeLine(out.get(), X509_get0_notBefore(cert));
            ok = 1;
            break;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
            if (cert != nullptr) printTimeLine(out.get(), X509_get0_notAfter(cert));
            ok = 1;
            break;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            if (cert != nullptr) X509_NAME_oneline(X509_get_issuer_name(cert), name, sizeof name);
            break;
        default:
            break;
    }
    return ok;
}
