/*
 * Turns the query string of each of the two report requests into a Report or a refusal. Both
 * parsers first run checkFields, which bounds the query, splits it with queryFields, and requires
 * exactly the expected field names, each once, with short single-line UTF-8 values. They then
 * check the values that must be numbers or codes and copy the fields into the report. The time and
 * peer address are left at zero and empty for the caller to fill.
 */
#include "tools/reports/ReportParser.h"

#include <map>
#include <vector>

#include "tools/reports/QueryText.h"

namespace quillmar::reports {
namespace {

// A result with no report is how callers tell a refusal from a success.
ParsedReport refuse(Rejection rejection, std::string detail) {
    ParsedReport parsed;
    parsed.rejection = rejection;
    parsed.detail = std::move(detail);
    return parsed;
}

// Any C0 control byte counts, tab, CR and LF included, and so does DEL; bytes of 0x80 and up are
// left to isUtf8.
bool hasControlCharacter(const std::string& text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

// Only ASCII digits, with no sign, at least one and at most maxDigits: "007" passes, while "" and
// "-1" do not.
bool isDecimal(const std::string& text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The fields of one report kind, checked for shape: every name in `names` exactly once,
// nothing else. Values other than `freeText` ones are single-line UTF-8 of bounded length.
struct FieldCheck {
    std::map<std::string, std::string> values;
    std::optional<ParsedReport> refusal;
};

// The checks run in this order and stop at the first failure, so a query with both an unknown
// field and a missing one is refused as unknown_field.
FieldCheck checkFields(const std::string& query, const std::vector<std::string>& names,
                       const std::string& freeText) {
    FieldCheck check;
    // The size is tested before any splitting, so an oversized query costs no parsing work.
    if (query.size() > kMaxQueryBytes) {
        check.refusal = refuse(Rejection::TooLong, "the query is longer than " +
                                                       std::to_string(kMaxQueryBytes) + " bytes");
        return check;
    }
    const auto fields = queryFields(query);
    if (!fields) {
        check.refusal = refuse(Rejection::Malformed, "not a query of name=value fields");
        return check;
    }
    for (const auto& [name, value] : *fields) {
        bool known = false;
        for (const std::string& wanted : names) known = known || wanted == name;
        // A field name echoed in the refusal is shown only when it is readable, one line and at
        // most 64 bytes; otherwise a fixed placeholder takes its place.
        const std::string shown = isUtf8(name) && !hasControlCharacter(name) && name.size() <= 64
                                      ? name
                                      : std::string("(unreadable)");
        if (!known) {
            check.refusal = refuse(Rejection::UnknownField, "unknown field " + shown);
            return check;
        }
        // Only known names reach this point, so the name echoed in this refusal and the ones below
        // is always one of `names`.
        if (check.values.count(name)) {
            check.refusal = refuse(Rejection::DuplicateField, "field " + name + " given twice");
            return check;
        }
        // The free-text field skips the per-field bound and the text checks; the query bound
        // limits it, and its parser checks it after decoding.
        if (name != freeText) {
            if (value.size() > kMaxFieldBytes) {
                check.refusal = refuse(Rejection::TooLong, "field " + name + " is too long");
                return check;
            }
            if (!isUtf8(value) || hasControlCharacter(value)) {
                check.refusal =
                    refuse(Rejection::Encoding, "field " + name + " is not one line of UTF-8 text");
                return check;
            }
        }
        check.values.emplace(name, value);
    }
    // Presence is checked after the loop because fields may arrive in any order.
    for (const std::string& wanted : names) {
        if (!check.values.count(wanted)) {
            check.refusal = refuse(Rejection::MissingField, "field " + wanted + " is missing");
            return check;
        }
    }
    return check;
}

}  // namespace

// Gives the fixed token that goes in the refusal body, as in "result=false&error=too_long".
const char* rejectionName(Rejection rejection) {
    switch (rejection) {
        case Rejection::Malformed:
            return "malformed";
        case Rejection::TooLong:
            return "too_long";
        case Rejection::Encoding:
            return "encoding";
        case Rejection::UnknownField:
            return "unknown_field";
        case Rejection::MissingField:
            return "missing_field";
        case Rejection::DuplicateField:
            return "duplicate_field";
        case Rejection::BadValue:
            return "bad_value";
        case Rejection::Flood:
            return "flood";
    }
    // Reached only for a value outside the enumerators, which falls back to the malformed name.
    return "malformed";
}

// All ten fields are required, clientSeq among them.
ParsedReport parseClientInfo(const std::string& query) {
    static const std::vector<std::string> names = {
        "browserInfo", "browserName", "browserVersion", "clientSeq",     "osInfo",
        "systemType",  "userAddr",    "userSerial",     "platformMajor", "platformMinor"};
    FieldCheck check = checkFields(query, names, "");
    if (check.refusal) return *check.refusal;
    auto& v = check.values;
    // At most 18 digits keeps the number below the long long limit of about 9.22e18.
    if (!isDecimal(v["clientSeq"], 18)) {
        return refuse(Rejection::BadValue, "field clientSeq is not a number");
    }
    // The platform numbers are an int and a float as the plug-in writes them.
    if (!isDecimal(v["platformMajor"], 9) ||
        v["platformMinor"].find_first_not_of("0123456789.e+-") != std::string::npos ||
        v["platformMinor"].empty()) {
        // platformMinor may hold only digits, '.', 'e', '+' and '-': "9" and "1.5e1" pass, while
        // "" and "9a" are refused.
        return refuse(Rejection::BadValue,
                      "fields platformMajor and platformMinor are not numbers");
    }
    ClientInfoReport client;
    client.browserInfo = v["browserInfo"];
    client.browserName = v["browserName"];
    client.browserVersion = v["browserVersion"];
    client.osInfo = v["osInfo"];
    client.systemType = v["systemType"];
    client.userAddr = v["userAddr"];
    client.userSerial = v["userSerial"];
    client.platformMajor = v["platformMajor"];
    client.platformMinor = v["platformMinor"];
    ParsedReport parsed;
    // receivedAtMs stays 0 and peerAddress stays empty here; the server sets both after parsing.
    parsed.report = Report{client, 0, {}};
    return parsed;
}

// resultMessage is the free-text field, so it is the only one that skips the per-field length and
// text checks; it is decoded and checked below instead.
ParsedReport parseInstallLog(const std::string& query) {
    static const std::vector<std::string> names = {
        "clientSeq", "objectCLSID", "objectName", "resultCode", "resultMessage", "messageEncoding"};
    FieldCheck check = checkFields(query, names, "resultMessage");
    if (check.refusal) return *check.refusal;
    auto& v = check.values;
    InstallReport install;
    // An empty clientSeq is allowed and leaves the report with no client number. Any other value
    // must be up to 18 digits, which std::stoll converts without overflow.
    if (!v["clientSeq"].empty()) {
        if (!isDecimal(v["clientSeq"], 18)) {
            return refuse(Rejection::BadValue, "field clientSeq is not a number");
        }
        install.clientSeq = std::stoll(v["clientSeq"]);
    }
    const std::string& code = v["resultCode"];
    // Exactly one digit from '0' to '4', matching ResultCode: "3" gives kDownloaded, while "03"
    // and "5" are refused.
    if (code.size() != 1 || code[0] < '0' || code[0] > '4') {
        return refuse(Rejection::BadValue, "field resultCode is not one of 0 to 4");
    }
    install.resultCode = code[0] - '0';
    // Only the exact string "UTF-8" is taken, letter case included.
    if (v["messageEncoding"] != "UTF-8") {
        return refuse(Rejection::Encoding, "field messageEncoding is not UTF-8");
    }
    const auto message = decodeReportMessage(v["resultMessage"]);
    if (!message) return refuse(Rejection::Encoding, "field resultMessage is not base64");
    // The decoded bytes must be UTF-8 with no NUL. Unlike the other fields, line breaks and other
    // control characters are kept, because an installer's log follows the first line.
    if (!isUtf8(*message) || message->find('\0') != std::string::npos) {
        return refuse(Rejection::Encoding, "field resultMessage is not UTF-8 text");
    }
    install.message = *message;
    install.objectClsid = v["objectCLSID"];
    install.objectName = v["objectName"];
    ParsedReport parsed;
    parsed.report = Report{install, 0, {}};
    return parsed;
}

}  // namespace quillmar::reports
