#pragma once
// Writing an "expireDate" element into a catalogue before it is signed, so that a site's
// signing script sets the expiry in the same step as the signature.
#include <ctime>
#include <string>

namespace quillmar::sign {

// Inserts <expireDate>YYYY-MM-DDThh:mm:ssZ</expireDate> as the first child of the root element.
// False with `error` set when the catalogue already has one (the plug-in would read the first,
// and two dates disagreeing is a mistake to fix by hand) or when no root start tag is found.
bool insertExpireDate(std::string& catalogue, std::time_t expiry, std::string& error);

// The expiry `days` whole days after `now`; false when `days` is not a number from 1 to 36500.
bool expiryAfterDays(const std::string& days, std::time_t now, std::time_t& expiry);

}  // namespace quillmar::sign
