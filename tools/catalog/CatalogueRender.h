#pragma once
// The two renderings of a catalogue report: indented text for people, JSON for machines.
#include <ostream>

#include "tools/catalog/CatalogueReport.h"

namespace quillmar::catalog {

void printCatalogueText(CatalogueReport& report, std::ostream& out);
void printCatalogueJson(CatalogueReport& report, std::ostream& out);

}  // namespace quillmar::catalog
