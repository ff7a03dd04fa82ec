/*
 * Parses the operator's settings file into a SettingsFile: a JSON object keyed by package file
 * name, each value an object of per-package fields. Each allowed field name maps, through
 * fieldReaders, to a reader made by text, policy, number or yesNo around a member pointer of
 * PackageSettings. The reader checks the JSON value's type and then sets that member. A parse
 * error, a value that is not an object, an unknown field or a bad value refuses the whole file,
 * with a reason naming the entry and the field.
 */
#include "tools/catalog/PackageSettings.h"

#include <json/reader.h>

#include <functional>
#include <memory>

namespace quillmar::catalog {

namespace {

using Reader = std::function<bool(const Json::Value&, PackageSettings&, std::string&)>;

// "A\tB" is refused because the tab is below 0x20. Bytes of 0x80 and above pass, so UTF-8 text is
// kept as given.
Reader text(std::optional<std::string> PackageSettings::*field) {
    return [field](const Json::Value& value, PackageSettings& settings, std::string& reason) {
        if (!value.isString()) {
            reason = "is not a text";
            return false;
        }
        const std::string given = value.asString();
        // A catalogue is XML: control characters have no place in it, line breaks and tabs
        // would be dropped from around the text by the plug-in's reader anyway.
        for (unsigned char c : given) {
            if (c < 0x20 || c == 0x7f) {
                reason = "holds a control character";
                return false;
            }
        }
        settings.*field = given;
        return true;
    };
}

// A value that is not a string becomes "", which is then refused like any other word.
Reader policy(std::optional<std::string> PackageSettings::*field) {
    return [field](const Json::Value& value, PackageSettings& settings, std::string& reason) {
        const std::string word = value.isString() ? value.asString() : "";
        // The plug-in reads any other word as "must": a misspelt "ignore" would quietly
        // become the strictest policy, a misspelt "must" would look like a weaker one.
        if (word != "must" && word != "confirm" && word != "ignore") {
            reason = "is not one of \"must\", \"confirm\", \"ignore\"";
            return false;
        }
        settings.*field = word;
        return true;
    };
}

// isInt rejects a fractional value and one beyond int's range, so neither is truncated into the
// field.
Reader number(std::optional<int> PackageSettings::*field) {
    return [field](const Json::Value& value, PackageSettings& settings, std::string& reason) {
        if (!value.isInt()) {
            reason = "is not a whole number";
            return false;
        }
        settings.*field = value.asInt();
        return true;
    };
}

// Only JSON true or false is taken; the text "true" or the number 1 is refused.
Reader yesNo(std::optional<bool> PackageSettings::*field) {
    return [field](const Json::Value& value, PackageSettings& settings, std::string& reason) {
        if (!value.isBool()) {
            reason = "is not true or false";
            return false;
        }
        settings.*field = value.asBool();
        return true;
    };
}

// Built once, on the first call. Its keys are the only field names a settings entry may use.
const std::map<std::string, Reader>& fieldReaders() {
    static const std::map<std::string, Reader> readers = {
        {"displayName", text(&PackageSettings::displayName)},
        {"description", text(&PackageSettings::description)},
        {"hashCheck", policy(&PackageSettings::hashCheck)},
        {"signVerify", policy(&PackageSettings::signVerify)},
        {"optional", yesNo(&PackageSettings::optional)},
        {"browserType", text(&PackageSettings::browserType)},
        {"browserVersion", text(&PackageSettings::browserVersion)},
        {"systemType", text(&PackageSettings::systemType)},
        {"uninstallKey", text(&PackageSettings::uninstallKey)},
        {"platformMajor", number(&PackageSettings::platformMajor)},
        {"platformMinor", number(&PackageSettings::platformMinor)},
        {"policyInfo", text(&PackageSettings::policyInfo)},
        {"mimeType", text(&PackageSettings::mimeType)},
        {"package", text(&PackageSettings::package)},
    };
    return readers;
}

}  // namespace

bool parsePackageSettings(const std::string& source, SettingsFile& settings, std::string& reason) {
    settings.clear();
    Json::Value root;
    Json::CharReaderBuilder builder;
    // With this option, a key repeated in the same object fails the parse instead of one value
    // replacing the other.
    builder["rejectDupKeys"] = true;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(source.data(), source.data() + source.size(), &root, &errors)) {
        // jsoncpp's message can span several lines. Line breaks become spaces and trailing spaces
        // are dropped, so the reason stays one line.
        for (char& c : errors) {
            if (c == '\n') c = ' ';
        }
        while (!errors.empty() && errors.back() == ' ') errors.pop_back();
        reason = "is not JSON: " + errors;
        return false;
    }
    if (!root.isObject()) {
        reason = "is not a JSON object of package names";
        return false;
    }
    for (const std::string& package : root.getMemberNames()) {
        const Json::Value& entry = root[package];
        if (!entry.isObject()) {
            reason = "entry \"" + package + "\" is not a JSON object";
            return false;
        }
        // An entry with no fields still gets a default PackageSettings under its name.
        // runMakeCommand therefore checks that name against the folder's files too.
        PackageSettings& packageSettings = settings[package];
        for (const std::string& field : entry.getMemberNames()) {
            const auto found = fieldReaders().find(field);
            if (found == fieldReaders().end()) {
                reason = "entry \"" + package + "\": unknown field \"" + field + "\"";
                return false;
            }
            std::string why;
            if (!found->second(entry[field], packageSettings, why)) {
                reason = "entry \"" + package + "\": " + field + " " + why;
                return false;
            }
        }
    }
    return true;
}

}  // namespace quillmar::catalog
