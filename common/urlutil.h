#pragma once
// Pieces of download URLs.
#include <string>

namespace urlutil {

// The last path segment: the url without what follows its last "?" and then its last "#",
// after its last "/" ("" for a url ending in "/").
std::string getLastPath(std::string url);

// What follows the last "#"; "" when there is none.
std::string getFragmentIdentifier(std::string url);

}  // namespace urlutil
