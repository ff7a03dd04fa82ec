#pragma once
// One browser plug-in as the page reports it through "pluginInfo2JSON".
#include <string>
#include <vector>

struct pluginInfo {
    std::string name;
    std::string filename;
    std::string description;
    std::string version;
    std::vector<std::string> mimetypes;
};
