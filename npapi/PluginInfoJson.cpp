#include "npapi/PluginInfoJson.h"

#include "common/Trace.h"

#include <cstdio>
#include <memory>

#include <json/json.h>

namespace {

// What the page may put where a string is due: a string, nothing (""), or a boolean written as
// a word. Numbers, arrays and objects are not names.
std::string readString(const Json::Value& value) {
    if (value.isNull()) return "";
    if (value.isBool()) return value.asBool() ? "true" : "false";
    if (value.isString()) return value.asString();
    throw PluginInfoJsonError("Type is not convertible to string");
}

Json::Value parseDocument(const std::string& json) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors)) {
        throw PluginInfoJsonError(errors);
    }
    return root;
}

pluginInfo readRecord(const Json::Value& element) {
    pluginInfo record;
    record.name = readString(element["name"]);
    record.description = readString(element["description"]);
    record.filename = readString(element["filename"]);
    record.version = readString(element["version"]);
    return record;
}

}  // namespace

std::vector<pluginInfo> parsePluginInfoJson(const std::string& json) {
    const Json::Value root = parseDocument(json);
    trace("browser's plugins count is %u\n", root.size());
    // Indexing a scalar or an object as an array would make the JSON library throw its own
    // logic errors; a list of another shape is simply not a plug-in list.
    if (!root.isArray()) throw PluginInfoJsonError("The plug-in list is not an array");

    std::vector<pluginInfo> records;
    for (const Json::Value& element : root) {
        if (element.isNull()) continue;
        if (!element.isObject()) throw PluginInfoJsonError("A plug-in entry is not an object");
        pluginInfo record = readRecord(element);
        const Json::Value& mimetypes = element["mimetypes"];
        if (mimetypes.isNull()) continue;
        if (!mimetypes.isArray()) throw PluginInfoJsonError("\"mimetypes\" is not an array");
        for (const Json::Value& mimetype : mimetypes)
            record.mimetypes.push_back(readString(mimetype));
        records.push_back(std::move(record));
    }
    return records;
}
