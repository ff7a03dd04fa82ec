// XMLNode::parseFile: a whole file into memory, wide-character text converted, then
// parseString.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "xmlparser/XMLTreeBuilder.h"
#include "xmlparser/XMLWideText.h"
#include "xmlparser/xmlParser.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

XMLNode failWith(XMLError error, XMLResults* results) {
    if (results) results->error = error;
    return XMLNode();
}

// Reading a large file piece by piece lets the search for a zero byte (which ends a byte
// text) look at each piece while it is still in the cache, instead of bringing the whole
// document from memory once more before the parse reads it again.
constexpr size_t kReadPiece = 256 * 1024;

// The bytes of a whole document, followed by four zero bytes: wide-character text converted,
// a byte-order mark skipped, a byte text ending at its first zero byte.
XMLNode parseDocumentBytes(const unsigned char* bytes, size_t size, const unsigned char* firstZero,
                           const char* tag, XMLResults* results) {
    if (size == 0) return failWith(eXMLErrorEmpty, results);

    if (quillmar_xml_detail::looksLikeWideText(bytes, size)) {
        std::string converted;
        if (!quillmar_xml_detail::convertWideText(bytes, size, &converted))
            return failWith(eXMLErrorCharConversionError, results);
        return XMLNode::parseString(converted.c_str(), tag, results);
    }
    const unsigned char* end = firstZero ? firstZero : bytes + size;
    const unsigned char* start = bytes;
    if (end - start >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF) start += 3;
    return quillmar_xml_detail::parseText(reinterpret_cast<const char*>(start),
                                          static_cast<size_t>(end - start), tag, results);
}

XMLNode parseOpenFile(FILE* file, size_t fileSize, const char* tag, XMLResults* results) {
    // Four zero bytes after the text end it whether it is read as bytes or wide units.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[fileSize + 4]);
    unsigned char* bytes = buffer.get();
    size_t size = 0;
    const unsigned char* firstZero = nullptr;
    while (size < fileSize) {
        const size_t read =
            std::fread(bytes + size, 1, std::min(kReadPiece, fileSize - size), file);
        if (read == 0) break;
        if (!firstZero)
            firstZero = static_cast<const unsigned char*>(std::memchr(bytes + size, 0, read));
        size += read;
    }
    std::memset(bytes + size, 0, 4);
    return parseDocumentBytes(bytes, size, firstZero, tag, results);
}

}  // namespace

XMLNode XMLNode::parseFile(const char* filename, const char* tag, XMLResults* results) {
    if (results) *results = XMLResults{};
    if (!filename) return failWith(eXMLErrorFileNotFound, results);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(filename, "rb"));
    struct stat info;
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return failWith(eXMLErrorFileNotFound, results);
    if (info.st_size == 0) return failWith(eXMLErrorEmpty, results);
    // A file the size limit refuses as text is refused before it is read.
    if (static_cast<unsigned long long>(info.st_size) > maxDocumentBytes)
        return failWith(eXMLErrorOutOfMemory, results);
    try {
        return parseOpenFile(file.get(), static_cast<size_t>(info.st_size), tag, results);
    } catch (const std::bad_alloc&) {
        return failWith(eXMLErrorOutOfMemory, results);
    }
}

XMLNode XMLNode::parseDocument(const char* bytes, size_t size, const char* tag,
                               XMLResults* results) {
    if (results) *results = XMLResults{};
    if (size > maxDocumentBytes) return failWith(eXMLErrorOutOfMemory, results);
    try {
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[size + 4]);
        if (size > 0) std::memcpy(buffer.get(), bytes, size);
        std::memset(buffer.get() + size, 0, 4);
        const auto* firstZero =
            static_cast<const unsigned char*>(std::memchr(buffer.get(), 0, size));
        return parseDocumentBytes(buffer.get(), size, firstZero, tag, results);
    } catch (const std::bad_alloc&) {
        return failWith(eXMLErrorOutOfMemory, results);
    }
}
