/*
 * Prints a CatalogueReport for people as indented text or for machines as JSON, both built from
 * the same CatalogueFields lists so the two forms hold the same fields. Each form gives the
 * signature (only for the signed form), the header, every record, and the judgement only when
 * judge has run. The text form formats each value through plainText; the JSON form turns each list
 * into an object and writes the whole tree in one go.
 */
#include "tools/catalog/CatalogueRender.h"

#include <json/writer.h>

#include <iomanip>

#include "manager/SignatureCodes.h"
#include "tools/catalog/CatalogueFields.h"

namespace quillmar::catalog {

namespace {

Json::Value toObject(const Fields& fields) {
    Json::Value object(Json::objectValue);
    // A later field with the same name overwrites an earlier one; jsoncpp keeps object members
    // sorted by name, so the JSON loses the field order the text form keeps.
    for (const Field& field : fields) object[field.name] = field.value;
    return object;
}

// A scalar as people read it; a list of texts joined with ", "; a list of objects one per line.
std::string plainText(const Json::Value& value, const std::string& indent) {
    if (value.isString()) return value.asString();
    if (value.isBool()) return value.asBool() ? "yes" : "no";
    if (value.isIntegral()) return std::to_string(value.asInt64());
    // Doubles, objects and null are written by jsoncpp's styled writer.
    if (!value.isArray()) return value.toStyledString();
    std::string text;
    for (const Json::Value& item : value) {
        if (item.isObject()) {
            text += "\n" + indent;
            // An object in a list is one line of name=value pairs in sorted name order, e.g. a
            // hash entry prints as "algorithm=… name=hash text=…" on its own indented line.
            for (const std::string& name : item.getMemberNames())
                text += name + "=" + plainText(item[name], indent) + " ";
            // Drops the space left after the last pair.
            if (!text.empty() && text.back() == ' ') text.pop_back();
        } else {
            // Plain items are joined with ", ", e.g. ["a.example", "b.example"] gives "a.example,
            // b.example".
            text += (text.empty() ? "" : ", ") + plainText(item, indent);
        }
    }
    // An empty list, or one whose items all print as "", shows "(none)".
    return text.empty() ? "(none)" : text;
}

void printFields(const Fields& fields, std::ostream& out) {
    for (const Field& field : fields) {
        // Names are left-aligned in 20 columns; a longer name pushes its value right, still
        // separated by one space.
        out << "    " << std::left << std::setw(20) << field.name << " "
            << plainText(field.value, "        ") << "\n";
    }
}

}  // namespace

void printCatalogueText(CatalogueReport& report, std::ostream& out) {
    out << "Catalogue " << report.path() << "\n";
    const SignatureCheck& signature = report.signature();
    if (signature.signedForm) {
        out << "  signature: code " << signature.code << " ("
            << signatureCodeMeaning(signature.code) << ") against "
            << (signature.root.empty() ? "the compiled-in root" : signature.root) << "\n";
    }
    out << "  header\n";
    printFields(headerFields(report), out);
    // acceptedByPlugin is worked out afresh here, checking the signature code and the document
    // rule against the current time.
    out << "  records: " << report.objects().size()
        << (report.acceptedByPlugin()
                ? " (the plug-in takes this document)"
                : " (the plug-in refuses this document: it takes verified \"2.2\" documents "
                  "with at least one object)")
        << "\n";
    for (size_t i = 0; i < report.objects().size(); ++i) {
        out << "  record " << i + 1 << "\n";
        printFields(recordFields(report.objects()[i]), out);
    }
    // Without a judgement the report ends after the records.
    if (!report.judged()) return;

    out << "  judgement\n";
    printFields(systemFields(report.system()), out);
    std::string best;
    for (size_t i = 0; i < report.objects().size(); ++i) {
        const RecordVerdict& verdict = report.verdicts()[i];
        out << "    record " << i + 1 << " " << report.objects()[i]->GetObjectName() << ": "
            << (verdict.applies ? "applies" : "does not apply (" + verdict.reason + ")");
        if (verdict.best) {
            out << ", best";
            // Record numbers in the text are 1-based, as in the "record N" headings; the JSON
            // "best" list holds 0-based indices.
            best += (best.empty() ? "" : ", ") + std::to_string(i + 1);
        }
        if (report.hasPluginList()) out << ", " << installStateWord(verdict.installState);
        out << "\n";
    }
    out << "    best records: " << (best.empty() ? "(none)" : best) << "\n";
}

void printCatalogueJson(CatalogueReport& report, std::ostream& out) {
    Json::Value root(Json::objectValue);
    root["file"] = report.path();
    if (report.signature().signedForm) {
        Json::Value signature(Json::objectValue);
        signature["code"] = report.signature().code;
        signature["meaning"] = signatureCodeMeaning(report.signature().code);
        signature["root"] = report.signature().root;
        root["signature"] = signature;
    }
    root["loadResult"] = report.loadResult();
    root["acceptedByPlugin"] = report.acceptedByPlugin();
    root["header"] = toObject(headerFields(report));
    Json::Value records(Json::arrayValue);
    for (ObjectInfo::CObjectInfo* object : report.objects())
        records.append(toObject(recordFields(object)));
    root["records"] = records;
    if (report.judged()) {
        Json::Value judgement(Json::objectValue);
        judgement["system"] = toObject(systemFields(report.system()));
        Json::Value verdicts(Json::arrayValue);
        Json::Value best(Json::arrayValue);
        for (size_t i = 0; i < report.objects().size(); ++i) {
            verdicts.append(toObject(verdictFields(report, i)));
            // Indices here are positions in "records", counting from 0.
            if (report.verdicts()[i].best) best.append(static_cast<Json::UInt64>(i));
        }
        judgement["records"] = verdicts;
        judgement["best"] = best;
        root["judgement"] = judgement;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    // writeString ends without a newline, so one is added to end the output line.
    out << Json::writeString(writer, root) << "\n";
}

}  // namespace quillmar::catalog
