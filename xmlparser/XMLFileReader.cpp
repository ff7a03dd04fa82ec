// XMLNode::parseFile: a whole file into memory, wide-character text converted, then
// parseString.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

XMLNode parseOpenFile(FILE* file, size_t fileSize, const char* tag, XMLResults* results) {
    // Four zero bytes after the text end it whether it is read as bytes or wide units.
    std::vector<unsigned char> buffer(fileSize + 4, 0);
    size_t size = std::fread(buffer.data(), 1, fileSize, file);
    if (size == 0) return failWith(eXMLErrorEmpty, results);

    const unsigned char* bytes = buffer.data();
    if (quillmar_xml_detail::looksLikeWideText(bytes, size)) {
        std::string converted;
        if (!quillmar_xml_detail::convertWideText(bytes, size, &converted))
            return failWith(eXMLErrorCharConversionError, results);
        return XMLNode::parseString(converted.c_str(), tag, results);
    }
    const char* text = reinterpret_cast<const char*>(bytes);
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) text += 3;
    return XMLNode::parseString(text, tag, results);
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
