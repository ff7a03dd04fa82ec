// quillmar-catalog: one subcommand per view of a catalogue.
#include <iostream>
#include <string>
#include <vector>

#include "tools/catalog/CatalogShow.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "show") {
        args.erase(args.begin());
        return catalog::runShow(args, std::cout, std::cerr);
    }
    std::cerr << catalog::kShowUsage;
    return 2;
}
