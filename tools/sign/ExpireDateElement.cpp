#include "tools/sign/ExpireDateElement.h"

#include <strings.h>

#include "objectinfo/document/ExpireDate.h"

namespace quillmar::sign {
namespace {

// Where the root element's start tag ends (just past its ">"), skipping the declaration,
// processing instructions, comments and a document type; npos when there is none or the root
// is an empty element.
size_t endOfRootStartTag(const std::string& xml) {
    size_t pos = 0;
    for (;;) {
        pos = xml.find('<', pos);
        if (pos == std::string::npos || pos + 1 >= xml.size()) return std::string::npos;
        if (xml.compare(pos, 4, "<!--") == 0) {
            pos = xml.find("-->", pos + 4);
            if (pos == std::string::npos) return pos;
            pos += 3;
        } else if (xml[pos + 1] == '?' || xml[pos + 1] == '!') {
            pos = xml.find('>', pos);
            if (pos == std::string::npos) return pos;
            ++pos;
        } else {
            break;
        }
    }
    char quote = 0;
    for (size_t i = pos + 1; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return xml[i - 1] == '/' ? std::string::npos : i + 1;
        }
    }
    return std::string::npos;
}

bool containsNoCase(const std::string& text, const char* word) {
    const size_t length = std::string(word).size();
    for (size_t i = 0; i + length <= text.size(); ++i) {
        if (strncasecmp(text.c_str() + i, word, length) == 0) return true;
    }
    return false;
}

}  // namespace

bool insertExpireDate(std::string& catalogue, std::time_t expiry, std::string& error) {
    // The plug-in finds header elements in any case of their names.
    if (containsNoCase(catalogue, "<expireDate")) {
        error = "already has an expireDate element; remove it or leave out --expire-days";
        return false;
    }
    const size_t at = endOfRootStartTag(catalogue);
    if (at == std::string::npos) {
        error = "has no root element to put expireDate in";
        return false;
    }
    catalogue.insert(at, "\n  <expireDate>" + ObjectInfo::isoUtcText(expiry) + "</expireDate>");
    return true;
}

std::time_t expiryAfterDays(int days, std::time_t now) {
    return now + static_cast<std::time_t>(days) * 86400;
}

}  // namespace quillmar::sign
