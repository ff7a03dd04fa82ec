/*
 * Builds the template "<folder>/<prefix>XXXXXX" and hands it to mkdtemp or mkostemp, which replace
 * the six X in place, so the same string becomes the path that was made. The folder is TMPDIR or
 * the caller's fallback; makeFolderIn takes its parent as given. Each maker sets the optional
 * Failure on success as well as on failure.
 */
#include "common/PrivateTemp.h"

#include <fcntl.h>
#include <stdlib.h>

#include <cstdlib>

namespace privatetemp {

namespace {

constexpr size_t kTemplateBufferBytes = 1024;

void tell(Failure* failure, Failure what) {
    if (failure != nullptr) *failure = what;
}

std::string templateIn(const std::string& parent, const std::string& prefix) {
    // With a fallback that ends in "/", such as kVarTmp, the name holds "//"
    // ("/var/tmp//p.XXXXXX"), which the file system reads as one separator.
    std::string name = parent + "/" + prefix + "XXXXXX";
    // The terminating NUL must fit as well.
    return name.size() < kTemplateBufferBytes ? name : std::string();
}

}  // namespace

std::string folder(const char* fallback) {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : fallback;
}

std::string nameTemplate(const std::string& prefix, const char* fallback) {
    return templateIn(folder(fallback), prefix);
}

std::string makeFolder(const std::string& prefix, const char* fallback, Failure* failure) {
    return makeFolderIn(folder(fallback), prefix, failure);
}

std::string makeFolderIn(const std::string& parent, const std::string& prefix, Failure* failure) {
    std::string name = templateIn(parent, prefix);
    if (name.empty()) {
        tell(failure, Failure::TooLong);
        return "";
    }
    if (mkdtemp(&name[0]) == nullptr) {
        tell(failure, Failure::NotMade);
        return "";
    }
    tell(failure, Failure::None);
    return name;
}

int makeFile(const std::string& prefix, const char* fallback, std::string& path, Failure* failure) {
    path = nameTemplate(prefix, fallback);
    if (path.empty()) {
        tell(failure, Failure::TooLong);
        return -1;
    }
    const int fd = mkostemp(&path[0], O_CLOEXEC);
    tell(failure, fd < 0 ? Failure::NotMade : Failure::None);
    return fd;
}

}  // namespace privatetemp
