// Whether a downloaded package may be installed: its digest against the document's hash list or
// the object's own digest, under the object's policy (ignore, must, or ask the user), and its
// length against the object's objectSize when the catalogue gives one.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/CStringUtil.h"
#include "common/Trace.h"
#include "manager/COpensslHelper.h"
#include "manager/DigestText.h"
#include "manager/QuillmarObject.h"
#include "xmlparser/xmlParser.h"

using ObjectInfo::CObjectInfo;

namespace {

const char* const kOwnDigestMismatch =
    " 배포 모듈의 서명값이 올바르지 않습니다.\r\n그래도 설치하시겠습니까?";
const char* const kHashListMismatch =
    " 배포 모듈의 서명값이 일치하지 않습니다.\r\n그래도 설치하시겠습니까?";

// A digest of neither length never matches; the trace tells the site why its package is
// refused although the bytes may be right.
void traceUnusableDigest(const char* where, const std::string& digest) {
    trace(
        "[A] %s digest \"%s\" is neither SHA-1 (40 hex digits) nor SHA-256 (64); it matches "
        "nothing\n",
        where, digest.c_str());
}

long long fileSize(const std::string& path) {
    struct stat status;
    if (path.find('\0') != std::string::npos || stat(path.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return -1;
    }
    return static_cast<long long>(status.st_size);
}

}  // namespace

bool QuillmarObject::verifyHash(std::string& path) {
    CObjectInfo* object = getCurrentObjectInfo();
    if (object == nullptr) return false;
    auto* plugin = dynamic_cast<ObjectInfo::CObjectInfoV21Plugin*>(object);

    // A size the signed catalogue names is exact: a package cut short (or replaced by one of
    // another length) is refused whatever the digest policy, with no question to the page.
    if (plugin != nullptr && plugin->GetObjectSize() > 0) {
        const long long size = fileSize(path);
        if (size != plugin->GetObjectSize()) {
            trace("[A] package of %s is %lld bytes, objectSize says %lld: refused\n",
                  object->GetObjectName().c_str(), size,
                  static_cast<long long>(plugin->GetObjectSize()));
            return false;
        }
    }

    if (m_distributeInfo.isHashesExist()) return checkHashList(path);

    // Records of documents without per-object policy read as "must" with no digest.
    int mode = ObjectInfo::MODE_MUST;
    std::string expected;
    if (auto* v21 = dynamic_cast<ObjectInfo::CObjectInfoV21*>(object)) mode = v21->GetVerifyMode();
    if (plugin != nullptr) expected = plugin->GetObjectHash();

    if (mode == ObjectInfo::MODE_IGNORE) {
        trace("VERIFY IGNORE\n");
        return true;
    }
    const DigestAlgorithm algorithm = digestAlgorithmOf(expected);
    if (algorithm == DigestAlgorithm::NONE) traceUnusableDigest("objectHash", expected);
    COpensslHelper openssl;
    if (algorithm != DigestAlgorithm::NONE &&
        openssl.VerifyHash(digestName(algorithm), path, expected)) {
        trace("VERIFY SUCCESS\n");
        return true;
    }
    trace("VERIFY FAIIL\n");
    if (mode != ObjectInfo::MODE_CONFIRM || isOldOpera()) return false;
    const std::string question = object->GetDisplayName() + kOwnDigestMismatch;
    if (m_jsCall.confirm(question)) {
        trace("VERIFY FAIL CONFIRM\n");
        return true;
    }
    return false;
}

bool QuillmarObject::checkHashList(std::string path) {
    CObjectInfo* object = getCurrentObjectInfo();
    if (object == nullptr) return false;
    const int mode = object->GetCheckMode();
    if (mode == ObjectInfo::MODE_IGNORE) return true;
    if (mode != ObjectInfo::MODE_MUST && mode != ObjectInfo::MODE_CONFIRM) return false;

    // The entries first, so that the package is read once for exactly the algorithms they use.
    std::vector<std::string> entries;
    bool needSha1 = false, needSha256 = false;
    XMLNode hashes = m_distributeInfo.GetHashListNode();
    const int count = hashes.nChildNode();
    for (int i = 0; i < count; ++i) {
        XMLNode entry = hashes.getChildNode(i);
        const char* text = entry.getText();
        if (text == nullptr) continue;
        std::string digest = CStringUtil::ToLower(text);
        switch (digestAlgorithmOf(digest)) {
            case DigestAlgorithm::SHA1:
                needSha1 = true;
                break;
            case DigestAlgorithm::SHA256:
                needSha256 = true;
                break;
            default:
                traceUnusableDigest("hash list", digest);
                continue;
        }
        entries.push_back(std::move(digest));
    }

    std::vector<std::string> algorithms;
    if (needSha1) algorithms.push_back(digestName(DigestAlgorithm::SHA1));
    if (needSha256) algorithms.push_back(digestName(DigestAlgorithm::SHA256));
    const std::vector<std::string> digests = COpensslHelper().HashFileDigests(algorithms, path);
    for (const std::string& entry : entries) {
        for (size_t k = 0; k < algorithms.size(); ++k) {
            if (!digests[k].empty() && entry == digests[k]) return true;
        }
    }
    if (mode == ObjectInfo::MODE_MUST || isOldOpera()) return false;
    return m_jsCall.confirm(object->GetDisplayName() + kHashListMismatch);
}
