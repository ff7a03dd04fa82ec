/*
 * Interns NPAPI names. Each distinct string or integer maps to one heap Identifier, owned by its
 * map, whose address serves as the NPIdentifier. Every address handed out is also put in m_known,
 * so a pointer a plug-in passes is checked there before it is cast. Nothing is ever removed, so
 * the pointers stay valid for the table's life.
 */
#include "testbed/host/IdentifierTable.h"

namespace quillmar::host {

NPIdentifier IdentifierTable::forString(const std::string& name) {
    // operator[] makes an empty slot for a new name. The slot is filled only once, so later calls
    // return the same pointer.
    auto& slot = m_strings[name];
    if (!slot) {
        slot.reset(new Identifier{true, name, 0});
        m_known.insert(slot.get());
    }
    return const_cast<Identifier*>(slot.get());
}

NPIdentifier IdentifierTable::forInt(int32_t value) {
    auto& slot = m_ints[value];
    if (!slot) {
        slot.reset(new Identifier{false, std::string(), value});
        m_known.insert(slot.get());
    }
    return slot.get();
}

// Only a pointer in m_known is cast, so an unknown pointer is never dereferenced.
const IdentifierTable::Identifier* IdentifierTable::find(NPIdentifier id) const {
    if (m_known.count(id) == 0) return nullptr;
    return static_cast<const Identifier*>(id);
}

bool IdentifierTable::isKnown(NPIdentifier id) const {
    return find(id) != nullptr;
}

bool IdentifierTable::isString(NPIdentifier id) const {
    const Identifier* found = find(id);
    return found && found->isString;
}

std::string IdentifierTable::name(NPIdentifier id) const {
    const Identifier* found = find(id);
    return found && found->isString ? found->name : std::string();
}

int32_t IdentifierTable::intValue(NPIdentifier id) const {
    const Identifier* found = find(id);
    return found && !found->isString ? found->value : INT32_MIN;
}

// String "length" gives "length" and integer 3 gives "3". The integer 3 and the string "3" are
// different identifiers but share a key.
std::string IdentifierTable::key(NPIdentifier id) const {
    const Identifier* found = find(id);
    if (!found) return std::string();
    return found->isString ? found->name : std::to_string(found->value);
}

}  // namespace quillmar::host
