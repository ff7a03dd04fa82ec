// Whether a downloaded package may be installed: its SHA-1 against the document's hash list or
// the object's own digest, under the object's policy (ignore, must, or ask the user).
#include <cstdio>
#include <string>

#include "common/CStringUtil.h"
#include "manager/COpensslHelper.h"
#include "manager/QuillmarObject.h"
#include "xmlparser/xmlParser.h"

using ObjectInfo::CObjectInfo;

namespace {

const char* const kOwnDigestMismatch =
    " 배포 모듈의 서명값이 올바르지 않습니다.\r\n그래도 설치하시겠습니까?";
const char* const kHashListMismatch =
    " 배포 모듈의 서명값이 일치하지 않습니다.\r\n그래도 설치하시겠습니까?";

}  // namespace

bool QuillmarObject::verifyHash(std::string& path) {
    if (m_distributeInfo.isHashesExist()) return checkHashList(path);

    CObjectInfo* object = getCurrentObjectInfo();
    if (object == nullptr) return false;
    // Records of documents without per-object policy read as "must" with no digest.
    int mode = ObjectInfo::MODE_MUST;
    std::string expected;
    if (auto* v21 = dynamic_cast<ObjectInfo::CObjectInfoV21*>(object)) mode = v21->GetVerifyMode();
    if (auto* plugin = dynamic_cast<ObjectInfo::CObjectInfoV21Plugin*>(object)) {
        expected = plugin->GetObjectHash();
    }

    if (mode == ObjectInfo::MODE_IGNORE) {
        printf("VERIFY IGNORE\n");
        return true;
    }
    COpensslHelper openssl;
    if (openssl.VerifyHash("SHA1", path, expected)) {
        printf("VERIFY SUCCESS\n");
        return true;
    }
    printf("VERIFY FAIIL\n");
    if (mode != ObjectInfo::MODE_CONFIRM || isOldOpera()) return false;
    const std::string question = object->GetDisplayName() + kOwnDigestMismatch;
    if (m_jsCall.confirm(question)) {
        printf("VERIFY FAIL CONFIRM\n");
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

    COpensslHelper openssl;
    const std::string digest = openssl.HashFile("SHA1", path);
    XMLNode hashes = m_distributeInfo.GetHashListNode();
    const int count = hashes.nChildNode();
    for (int i = 0; i < count; ++i) {
        XMLNode entry = hashes.getChildNode(i);
        const char* text = entry.getText();
        if (text != nullptr && CStringUtil::ToLower(text) == digest) return true;
    }
    if (mode == ObjectInfo::MODE_MUST || isOldOpera()) return false;
    return m_jsCall.confirm(object->GetDisplayName() + kHashListMismatch);
}
