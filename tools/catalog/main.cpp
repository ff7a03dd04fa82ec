// quillmar-catalog: shows what the plug-in sees in a catalogue. The first argument names a
// subcommand; the rest is the subcommand's.
#include <iostream>
#include <string>
#include <vector>

#include "tools/catalog/CatalogCommand.h"

namespace {

using quillmar::catalog::CatalogCommand;

const CatalogCommand kCommands[] = {
    {"xml", "xml FILE [--json]", "the XML tree of FILE as the reader builds it",
     quillmar::catalog::runXmlCommand},
    {"show",
     "show FILE [--json] [--root ROOT.pem] [--browser NAME/VERSION [--os-name N] [--os-version V]\n"
     "                    [--system-type 32|64] [--plugins PLUGINS.json]]",
     "the header and records of a plain or signed catalogue, and which records apply to a "
     "system and browser",
     quillmar::catalog::runShowCommand},
    {"digest", "digest FILE",
     "the SHA-1 and SHA-256 digests and the size of a package, for objectHash, the hash list "
     "and objectSize",
     quillmar::catalog::runDigestCommand},
};

int usage(std::ostream& stream, int status) {
    stream << "usage: quillmar-catalog COMMAND [ARGUMENTS]\n";
    for (const CatalogCommand& command : kCommands)
        stream << "  quillmar-catalog " << command.usage << "\n      " << command.summary << "\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(std::cerr, quillmar::catalog::kExitUsage);
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help")
        return usage(std::cout, quillmar::catalog::kExitOk);
    for (const CatalogCommand& command : kCommands) {
        if (name == command.name)
            return command.run(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                               std::cerr);
    }
    std::cerr << "quillmar-catalog: unknown command \"" << name << "\"\n";
    return usage(std::cerr, quillmar::catalog::kExitUsage);
}
