#pragma once
// Whether the plug-in would take a catalogue once its signature verifies: read with the
// plug-in's own loader and document rule, so that the signing tool never produces a signed
// text that can only be refused on the customer's machine.
#include <string>

namespace quillmar::sign {

// Why `catalogue` is no XML document at all, "" when it is one. Such input has nothing in it
// to sign: an expireDate would be written into binary data, and verify would then call it a
// signed catalogue.
std::string notCatalogueReason(const std::string& catalogue);

// Why the plug-in would refuse the XML catalogue (no object it reads, another generation, an
// expireDate unreadable or past); "" when it takes it.
std::string catalogueRefusal(const std::string& catalogue);

}  // namespace quillmar::sign
