#pragma once
// Writes a generation 2.2 catalogue for Mac plug-ins: the header, the hash list with every
// package's digests, and one object element per package, every element the plug-in reads.
#include <ostream>
#include <string>
#include <vector>

namespace quillmar::catalog {

struct MadeObject {
    bool optional = false;
    // Child elements in the order they are written; empty texts are written as empty
    // elements, so a reader of the catalogue sees every field the plug-in reads.
    std::vector<std::pair<std::string, std::string>> elements;
};

struct MadeCatalogue {
    std::string allowDomains;
    std::string createDate;
    std::vector<std::string> hashes;  // every package's SHA-1 and SHA-256
    std::vector<MadeObject> objects;
};

void writeCatalogue(const MadeCatalogue& catalogue, std::ostream& out);

}  // namespace quillmar::catalog
