/*
 * Platform-free text helpers: whole-file reading, splitting on delimiter bytes, version comparison
 * built on that split, ASCII case folding, local time formatting and trimming. trim runs rtrim and
 * then ltrim, and tokenize trims its pieces with it.
 */
#include <cstdio>
#include <ctime>
#include <memory>

#include "common/CStringUtil.h"
#include "platform/mac/quillmarutil.h"

namespace quillmarutil {

namespace {

constexpr char kWhiteSpace[] = " \t\n\v\f\r";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string readFile(const std::string& path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return "";
    std::string content;
    char chunk[1024];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) content.append(chunk, got);
    return content;
}

void tokenize(std::vector<std::string>& pieces, const std::string& text,
              const std::string& delimiters, bool trimPieces, bool skipEmpty) {
    std::string::size_type start = 0;
    for (std::string::size_type found = text.find_first_of(delimiters, start);
         found != std::string::npos; found = text.find_first_of(delimiters, start)) {
        std::string piece = text.substr(start, found - start);
        if (trimPieces) trim(piece);
        // found == start marks an empty raw piece, so skipEmpty is tested before trimming: "a,,b"
        // drops the middle piece, while "a, ,b" keeps it as "".
        if (!(skipEmpty && found == start)) pieces.push_back(piece);
        start = found + 1;
    }
    std::string last = text.substr(start);
    if (trimPieces) trim(last);
    // Text ending in a delimiter leaves an empty last piece, which is dropped only under
    // skipEmpty; "" gives no pieces with skipEmpty and one "" without.
    if (!(skipEmpty && start == text.size())) pieces.push_back(last);
}

int compareVersion(const std::string& a, const std::string& b) {
    std::vector<std::string> left;
    std::vector<std::string> right;
    tokenize(left, a, ",.", true, false);
    tokenize(right, b, ",.", true, false);
    const std::size_t length = std::max(left.size(), right.size());
    left.resize(length, "0");
    right.resize(length, "0");
    for (std::size_t i = 0; i < length; ++i) {
        const int l = CStringUtil::ATOI(left[i]);
        const int r = CStringUtil::ATOI(right[i]);
        if (l != r) return l > r ? 1 : -1;
    }
    return 0;
}

std::string toLower(std::string text) {
    return CStringUtil::ToLower(std::move(text));
}

std::string::size_type ifind(const std::string& text, const std::string& pattern) {
    return toLower(text).find(toLower(pattern));
}

bool iequals(const std::string& a, const std::string& b) {
    return toLower(a) == toLower(b);
}

std::string getCurrentTimeString(const char* format) {
    if (format == nullptr) return "";
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr) return "";
    char buffer[100];
    // An empty format and a result over 99 bytes both make strftime return 0, so both come back as
    // "".
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

std::string& ltrim(std::string& text) {
    text.erase(0, text.find_first_not_of(kWhiteSpace));
    return text;
}

std::string& rtrim(std::string& text) {
    const std::string::size_type last = text.find_last_not_of(kWhiteSpace);
    // Text made only of white space has no byte to keep, so npos leads to erasing from 0, which
    // leaves "".
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string& trim(std::string& text) {
    return ltrim(rtrim(text));
}

}  // namespace quillmarutil
