/*
 * Reads plug-in object elements on top of the 2.1 reading. The MIME type replaces the CLSID, the
 * IE version is set to -1, and the digest is copied. An objectSize field, when present, must be a
 * positive decimal byte count, or the whole element is refused.
 */
#include "objectinfo/parsers/CObjectNodeListParserV21Plugin.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "common/Trace.h"
#include "objectinfo/parsers/ObjectElementFields.h"
#include "objectinfo/parsers/ObjectElementNames.h"

namespace ObjectInfo {

using namespace ElementNames;

namespace {

// A byte count written as plain decimal digits, at least 1. Signs, blanks, fractions and values
// past int64 do not read: a limit that cannot be read must not turn into no limit.
bool readObjectSize(const std::string& text, int64_t& size) {
    if (text.empty()) return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        // Checks before multiplying that value * 10 + digit fits in int64, so a 20-digit text
        // returns false instead of overflowing.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // Catches "0" and "000", which pass the digit loop.
    if (value <= 0) return false;
    size = value;
    return true;
}

}  // namespace

int CObjectNodeListParserV21Plugin::GetObject(XMLNode& node, CObjectInfo* object) {
    auto* record = dynamic_cast<CObjectInfoV21Plugin*>(object);
    FieldMap fields;
    if (record == nullptr || ReadObjectElement(node, record, fields) == 0) return 0;
    // Runs after ReadObjectElement, so it overwrites the objectCLSID value read there.
    record->SetObjectCLSID(fieldText(fields, g_OBJECTMIMETYPE));
    record->SetIEVersion(-1);
    ReadBrowserFields(fields, record);
    record->SetObjectHash(fieldText(fields, g_OBJECTHASH));
    // An absent objectSize leaves the size at 0. A present but unreadable one refuses the element,
    // after the shared fields were already written into the record.
    if (fields.count(g_OBJECTSIZE) != 0) {
        int64_t size = 0;
        if (!readObjectSize(fields.at(g_OBJECTSIZE), size)) {
            trace("[A] object %s refused: objectSize \"%s\" is not a positive number of bytes\n",
                  record->GetObjectName().c_str(), fields.at(g_OBJECTSIZE).c_str());
            return 0;
        }
        record->SetObjectSize(size);
    }
    record->SetVersion(CDistributeInfo::VERSION_21_PLUGIN);
    return 1;
}

bool CObjectNodeListParserV21Plugin::IsSupportBrowserVersion(std::string, std::string) {
    return true;
}

CObjectInfo* CObjectNodeListParserV21Plugin::GetMozilla(std::vector<CObjectInfo*>) {
    return nullptr;
}

}  // namespace ObjectInfo
