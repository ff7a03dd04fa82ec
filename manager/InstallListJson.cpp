#include "manager/InstallListJson.h"

#include <cstdio>

std::string escapeJsonString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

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
