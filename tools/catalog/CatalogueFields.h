#pragma once
// The header, the records and the verdicts of a catalogue as ordered name/value lists, the one
// source of both the text and the JSON rendering.
#include <json/value.h>

#include <string>
#include <vector>

#include "tools/catalog/CatalogueReport.h"

namespace quillmar::catalog {

struct Field {
    std::string name;
    Json::Value value;
};
using Fields = std::vector<Field>;

Fields headerFields(CatalogueReport& report);
// Every field of the record, the generation's own ones included.
Fields recordFields(ObjectInfo::CObjectInfo* object);
Fields systemFields(const JudgedSystem& system);
Fields verdictFields(const CatalogueReport& report, size_t index);

// A word for a Judge::InstallState.
std::string installStateWord(int state);

}  // namespace quillmar::catalog
