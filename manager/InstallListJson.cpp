#include "manager/InstallListJson.h"

#include "common/EscapedText.h"

namespace {

// '"', '\\' and bytes below 0x20 escaped as JSON requires; every other byte (UTF-8 included) as
// it is, so the page sees the document's text unchanged.
std::string escapeJsonString(const std::string& text) {
    return escapedtext::escape(text, escapedtext::Style::Json);
}

}  // namespace

std::string renderInstallList(const std::vector<InstallListEntry>& entries) {
    if (entries.empty()) return "[]";
    std::string json = "[";
    for (const InstallListEntry& entry : entries) {
        const std::string displayName = escapeJsonString(entry.displayName);
        json += "{\"name\":\"" + displayName + "\",\"objectName\":\"" +
                escapeJsonString(entry.objectName) + "\",\"displayName\":\"" + displayName +
                "\",\"description\":\"" + escapeJsonString(entry.description) + "\",\"status\":\"" +
                escapeJsonString(entry.status) + "\"},";
    }
    json.back() = ']';
    return json;
}
