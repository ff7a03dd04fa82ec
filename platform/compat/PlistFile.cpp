/*
 * Reads one string value from a property list file. The file is read whole up to a size cap,
 * parsed by libplist, and the key is looked up in the top-level dictionary. The parsed tree and
 * the returned C string are both held by unique_ptr deleters, so every early return frees them.
 */
#include "platform/compat/PlistFile.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace compat {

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

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content;
    char chunk[4096];
    // The gcount test keeps the last partial chunk, for which read reports failure; anything past
    // 16 MiB gives nothing.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        content.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxPlistBytes) return std::nullopt;
    }
    // bad() tells a read error apart from the normal end of file.
    if (in.bad()) return std::nullopt;
    return content;
}

}  // namespace

std::optional<std::string> plistStringValue(const std::string& path, const std::string& key) {
    std::optional<std::string> content = readSmallFile(path);
    if (!content || content->empty()) return std::nullopt;

    plist_t parsed = nullptr;
    plist_from_memory(content->data(), static_cast<uint32_t>(content->size()), &parsed);
    PlistPtr root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;

    plist_t item = plist_dict_get_item(root.get(), key.c_str());
    if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    char* raw = nullptr;
    plist_get_string_val(item, &raw);
    std::unique_ptr<char, CFree> value(raw);
    if (!value) return std::nullopt;
    return std::string(value.get());
}

}  // namespace compat
