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

// "[]" for no entry; otherwise
// [{"name":D,"objectName":N,"displayName":D,"description":E,"status":S},...]
std::string renderInstallList(const std::vector<InstallListEntry>& entries);
