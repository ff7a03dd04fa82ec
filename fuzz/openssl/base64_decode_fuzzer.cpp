// Base64Decode on arbitrary text: no crash, no leak, never more bytes than the text can hold,
// and what it yields survives a round trip through Base64Encode.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "manager/COpensslHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    COpensslHelper helper;
    std::string bytes = helper.Base64Decode(text);
    if (bytes.size() > size / 4 * 3 + 3) abort();
    std::string again = helper.Base64Decode(helper.Base64Encode(
        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())));
    if (again != bytes) abort();
    return 0;
}
