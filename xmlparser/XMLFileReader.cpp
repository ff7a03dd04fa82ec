// XMLNode::parseFile: a whole file into memory, wide-character text converted, then
// parseString.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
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

}  // namespace

XMLNode XMLNode::parseFile(const char* filename, const char* tag, XMLResults* results) {
    if (results) *results = XMLResults{};
    if (!filename) return failWith(eXMLErrorFileNotFound, results);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(filename, "rb"));
    struct stat info;
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return failWith(eXMLErrorFileNotFound, results);
    if (info.st_size == 0) return failWith(eXMLErrorEmpty, results);
    // Four zero bytes after the text end it whether it is read as bytes or wide units.
    std::vector<unsigned char> buffer(static_cast<size_t>(info.st_size) + 4, 0);
    size_t size = std::fread(buffer.data(), 1, static_cast<size_t>(info.st_size), file.get());
    if (size == 0) return failWith(eXMLErrorEmpty, results);
    file.reset();

    const unsigned char* bytes = buffer.data();
    if (quillmar_xml_detail::looksLikeWideText(bytes, size)) {
        std::string converted;
        if (!quillmar_xml_detail::convertWideText(bytes, size, &converted))
            return failWith(eXMLErrorCharConversionError, results);
        return parseString(converted.c_str(), tag, results);
    }
    const char* text = reinterpret_cast<const char*>(bytes);
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) text += 3;
    return parseString(text, tag, results);
}
