/*
 * Reads property-list files through libplist. readSmallFile loads the bytes under a size cap, and
 * plist_from_memory parses them. Then either one string is fetched from the top-level dictionary
 * or the whole tree is converted into PlistValue. libplist nodes, strings and iterators are held
 * by unique_ptrs with matching deleters, so early returns free them.
 */
#include "platform/services/PlistFile.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace macos {

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct CFree {
    void operator()(char* text) const { std::free(text); }
};

// Property lists are small (a few KiB); anything this large is not one we want to parse.
constexpr std::size_t kMaxPlistBytes = 16 * 1024 * 1024;

// Reads in 4 KiB chunks and gives up once the total passes kMaxPlistBytes, so an oversized file is
// never fully buffered; an unopenable file or a read error yields nullopt.
std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content;
    char chunk[4096];
    // The gcount test keeps the final short chunk, for which read reports failure at end of file.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        content.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxPlistBytes) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return content;
}

}  // namespace

std::optional<std::string> plistStringValue(const std::string& path, const std::string& key) {
    std::optional<std::string> content = readSmallFile(path);
    // An empty file is refused before parsing, as is an unreadable one.
    if (!content || content->empty()) return std::nullopt;

    plist_t parsed = nullptr;
    // Success is judged only by whether parsed was set, and the root must be a dictionary for the
    // key lookup.
    plist_from_memory(content->data(), static_cast<uint32_t>(content->size()), &parsed);
    PlistPtr root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;

    // item belongs to root's tree, so only root is freed.
    plist_t item = plist_dict_get_item(root.get(), key.c_str());
    if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    char* raw = nullptr;
    plist_get_string_val(item, &raw);
    std::unique_ptr<char, CFree> value(raw);
    if (!value) return std::nullopt;
    return std::string(value.get());
}

namespace {

// Maps one libplist node to a PlistValue recursively; node types not handled here, such as dates
// and data, come back as a default-constructed PlistValue, as does any subtree past depth 64.
PlistValue convert(plist_t node, int depth) {
    PlistValue value;
    // Property lists nest a few levels; a deeper one is cut rather than followed.
    if (depth > 64) return value;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* raw = nullptr;
            plist_get_string_val(node, &raw);
            std::unique_ptr<char, CFree> text(raw);
            value.kind = PlistValue::Kind::String;
            if (text) value.string = text.get();
            break;
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            value.kind = PlistValue::Kind::Integer;
            value.integer = static_cast<int64_t>(number);
            break;
        }
        case PLIST_REAL:
            value.kind = PlistValue::Kind::Real;
            plist_get_real_val(node, &value.real);
            break;
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            value.kind = PlistValue::Kind::Boolean;
            value.boolean = flag != 0;
            break;
        }
        case PLIST_ARRAY:
            value.kind = PlistValue::Kind::Array;
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
                value.items.push_back(convert(plist_array_get_item(node, i), depth + 1));
            }
            break;
        case PLIST_DICT: {
            value.kind = PlistValue::Kind::Dictionary;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            // The iterator is released with free, and each key handed out by plist_dict_next_item
            // is owned and freed here too.
            std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, std::free);
            for (;;) {
                char* rawKey = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iterator, &rawKey, &item);
                std::unique_ptr<char, CFree> key(rawKey);
                // A null key or item marks the end of the dictionary.
                if (!key || !item) break;
                // Entries keep the dictionary's iteration order, and find returns the first entry
                // whose key matches.
                value.entries.emplace_back(key.get(), convert(item, depth + 1));
            }
            break;
        }
        default:
            break;
    }
    return value;
}

}  // namespace

// A linear search in which a non-dictionary or a missing key gives nullptr; the pointer stays
// valid only while entries is unchanged.
const PlistValue* PlistValue::find(const std::string& key) const {
    if (kind != Kind::Dictionary) return nullptr;
    for (const auto& entry : entries) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

std::optional<PlistValue> plistContents(const std::string& path) {
    std::optional<std::string> content = readSmallFile(path);
    if (!content || content->empty()) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(content->data(), static_cast<uint32_t>(content->size()), &parsed);
    PlistPtr root(parsed);
    // Unlike plistStringValue, any root type is accepted here.
    if (!root) return std::nullopt;
    return convert(root.get(), 0);
}

}  // namespace macos
