#pragma once
// The archive library reads names the way the system does (as C strings, a pax record taking
// the place of the header's own fields), but it says nothing of what it passed over: a NUL
// inside a pax value or a GNU long name, or a pax record it does not act on. This looks at the
// raw headers of one member, from where the library says the member starts up to the member's
// own header, and refuses what the installer does not understand.
#include <cstdint>
#include <string>

namespace installer {

// Why the member whose headers start at `position` of the archive in `fd` may not be
// installed, or "".
std::string extensionHeadersProblem(int fd, uint64_t position);

}  // namespace installer
