#pragma once

#include <cstddef>

#include "xmlparser/xmlParser.h"

namespace quillmar_xml_detail {

// Decodes the named entities and character references of [begin, end) into out, which
// has room for end - begin bytes (decoding never grows a text). A character reference
// gives the one byte of its code. Returns eXMLErrorNone and the length written, or the
// error with *errorAt on the "&" that caused it.
XMLError decodeEntities(const char* begin, const char* end, char* out, size_t* written,
                        const char** errorAt);

}  // namespace quillmar_xml_detail
