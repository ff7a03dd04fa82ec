#include "xmlparser/XMLEntityDecoder.h"

#include <cstring>

#include "xmlparser/XMLCharacters.h"

const XMLEntity XMLEntities[5] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};

namespace quillmar_xml_detail {

namespace {

int digitValue(char c, bool hexadecimal) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hexadecimal) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the entity at p ("&..."), within end. Sets *next after it and *byte to its value.
XMLError decodeOne(const char* p, const char* end, const char** next, char* byte) {
    size_t available = static_cast<size_t>(end - p);
    for (const XMLEntity& entity : XMLEntities) {
        size_t length = static_cast<size_t>(entity.length);
        if (length <= available && equalsIgnoringCase(entity.entity, p, length)) {
            *byte = entity.value;
            *next = p + length;
            return eXMLErrorNone;
        }
    }
    if (available < 2 || p[1] != '#') return eXMLErrorUnknownCharacterEntity;
    const char* q = p + 2;
    bool hexadecimal = q < end && (*q == 'x' || *q == 'X');
    if (hexadecimal) ++q;
    const char* digits = q;
    unsigned long code = 0;
    for (; q < end && digitValue(*q, hexadecimal) >= 0; ++q) {
        // Past 255 the exact value no longer matters; stop growing so it cannot overflow.
        if (code <= 255) code = code * (hexadecimal ? 16 : 10) + digitValue(*q, hexadecimal);
    }
    // A reference to code 0 would cut the text short where it is stored: refused.
    if (q == digits || q == end || *q != ';' || code == 0) return eXMLErrorUnknownCharacterEntity;
    if (code > 255) return eXMLErrorCharacterCodeAbove255;
    *byte = static_cast<char>(code);
    *next = q + 1;
    return eXMLErrorNone;
}

}  // namespace

XMLError decodeEntities(const char* begin, const char* end, char* out, size_t* written,
                        const char** errorAt) {
    char* o = out;
    const char* p = begin;
    while (p < end) {
        const char* ampersand = static_cast<const char*>(std::memchr(p, '&', end - p));
        if (!ampersand) {
            std::memcpy(o, p, end - p);
            o += end - p;
            break;
        }
        // Copy whole characters up to the "&": an "&" that a multi-byte lead byte claims
        // as part of its character is copied as it stands.
        const char* q = ampersand;
        if (!surelyStartsCharacter(p, ampersand)) {
            q = p;
            while (q < ampersand) q = nextChar(q);
        }
        if (q != ampersand) {
            if (q > end) q = end;  // a character cut by the end of the piece
            std::memcpy(o, p, q - p);
            o += q - p;
            p = q;
            continue;
        }
        std::memcpy(o, p, ampersand - p);
        o += ampersand - p;
        XMLError error = decodeOne(ampersand, end, &p, o);
        if (error != eXMLErrorNone) {
            *errorAt = ampersand;
            return error;
        }
        ++o;
    }
    *written = static_cast<size_t>(o - out);
    return eXMLErrorNone;
}

}  // namespace quillmar_xml_detail
