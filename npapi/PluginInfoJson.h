#pragma once
// The browser's plug-in list as the page's "pluginInfo2JSON" gives it: a JSON array of objects
// with the string members "name", "description", "filename", "version" and an array of strings
// "mimetypes".
#include <stdexcept>
#include <string>
#include <vector>

#include "npapi/pluginInfo.h"

// A list that cannot be read: the text does not parse (the reader's formatted messages), or a
// member does not have the shape the page promised.
class PluginInfoJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The records in array order; elements without (or with a null) "mimetypes" are left out.
// Throws PluginInfoJsonError.
std::vector<pluginInfo> parsePluginInfoJson(const std::string& json);
