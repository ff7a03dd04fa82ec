#pragma once
// The install list as the page receives it in QM_setInstallList: a JSON array with one object
// per record, members in a fixed order, no white space.
#include <string>
#include <vector>

struct InstallListEntry {
    std::string displayName;
    std::string objectName;
    std::string description;
    std::string status;
};

// Escapes '"', '\\' and bytes below 0x20 as JSON requires; every other byte (UTF-8 included) is
// copied as it is, so the page sees the document's text unchanged.
std::string escapeJsonString(const std::string& text);

// "[]" for no entry; otherwise
// [{"name":D,"objectName":N,"displayName":D,"description":E,"status":S},...]
std::string renderInstallList(const std::vector<InstallListEntry>& entries);
