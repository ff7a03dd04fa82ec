#pragma once
// NPAPI identifiers: interned names (strings or integers) that stay valid for the life of the
// browser, so that equal names are the same NPIdentifier.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "npapi/npruntime.h"

namespace quillmar::host {

class IdentifierTable {
public:
    NPIdentifier forString(const std::string& name);
    NPIdentifier forInt(int32_t value);

    // Whether `id` is one this table handed out (a plug-in may pass anything).
    bool isKnown(NPIdentifier id) const;
    bool isString(NPIdentifier id) const;
    // The name of a string identifier ("" for others).
    std::string name(NPIdentifier id) const;
    // The value of an integer identifier (INT32_MIN for others, as browsers answer).
    int32_t intValue(NPIdentifier id) const;
    // A string identifier's name, or an integer identifier's value in decimal: how a script
    // engine sees a property key.
    std::string key(NPIdentifier id) const;

private:
    struct Identifier {
        bool isString;
        std::string name;
        int32_t value;
    };
    const Identifier* find(NPIdentifier id) const;

    std::unordered_map<std::string, std::unique_ptr<Identifier>> m_strings;
    std::map<int32_t, std::unique_ptr<Identifier>> m_ints;
    std::unordered_set<const void*> m_known;
};

}  // namespace quillmar::host
