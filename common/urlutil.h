#pragma once
// Pieces of download URLs.
#include <string>

namespace urlutil {

// The last path segment: the url without what follows its last "?" and then its last "#",
// after its last "/" ("" for a url ending in "/").
std::string getLastPath(std::string url);

// What follows the last "#"; "" when there is none.
std::string getFragmentIdentifier(std::string url);

// True when the url begins with "http://" or "https://", the scheme in any case: the only
// addresses the plug-in asks the browser for. A file:// address would make the browser read
// the user's own files for whoever named it.
bool isWebAddress(const std::string& url);

// True when the url begins with a scheme other than http and https: "xyz://", where xyz holds
// no "/", "?" or "#". Anything else names none: a bare host name, an address relative to the
// page, or a "://" that only appears in a path or query.
bool hasOtherScheme(const std::string& url);

}  // namespace urlutil
