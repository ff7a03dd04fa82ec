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

// The address as a browser reads it before anything else: spaces and control characters at
// either end dropped, and tabs and line breaks dropped wherever they are.
std::string browserCleaned(const std::string& url);

// Tabs, line feeds and carriage returns dropped: what a browser leaves of them in an address.
std::string withoutTabsAndLineBreaks(const std::string& text);

// The scheme a browser reads at the start of the (cleaned) url: a letter, then letters, digits,
// "+", "-" or ".", ended by ":" before any "/", "?" or "#". "" when there is none: the url is
// then relative to the page (a path, a query, "//host/...").
std::string schemeOf(const std::string& url);

// True when the url names a scheme other than http and https as a browser reads it:
// "file:///x", "javascript:x", "data:x". A bare host name, an address relative to the page,
// or a "://" that only appears in a path or query names none.
bool hasOtherScheme(const std::string& url);

}  // namespace urlutil
