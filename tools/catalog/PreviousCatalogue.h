#pragma once
// The catalogue made last time, read so that what the operator set there by hand (names,
// policies, conditions) carries over to the entry of the same package. Entries are found by
// the package file their download address names.
#include <map>
#include <string>

namespace quillmar::catalog {

struct PreviousEntry {
    std::map<std::string, std::string> elements;  // child element name to its text
    bool optional = false;                        // type="Option"
};

// Package file name ("Sign.pkg", "Keyboard.dmg") to its entry.
using PreviousEntries = std::map<std::string, PreviousEntry>;

// Reads the plain XML catalogue `text`; false with `reason` when it is no catalogue with
// object entries.
bool readPreviousCatalogue(const std::string& text, PreviousEntries& entries, std::string& reason);

// The package file a download address names: its last path segment, without what follows "#"
// or "?", percent-decoded.
std::string packageFileOf(const std::string& downloadUrl);

}  // namespace quillmar::catalog
