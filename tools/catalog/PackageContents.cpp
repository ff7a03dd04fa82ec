#include "tools/catalog/PackageContents.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace quillmar::catalog {

namespace {

// An Info.plist is a few kilobytes; a member claiming more is not one to hold in memory.
constexpr la_int64_t kMaxInfoPlistBytes = 1 << 20;

struct ArchiveFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

std::string memberPath(const char* raw) {
    std::string path = raw != nullptr ? raw : "";
    while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// The bundle folder when `path` is its Contents/Info.plist: the first path component that is a
// bundle (".plugin" or ".webplugin") followed by exactly "Contents/Info.plist", so that a bundle
// nested inside another bundle's resources is not taken for a module of its own.
std::string bundleFolderOf(const std::string& path) {
    static const std::string kTail = "/Contents/Info.plist";
    if (path.size() <= kTail.size() ||
        path.compare(path.size() - kTail.size(), kTail.size(), kTail) != 0)
        return "";
    const std::string folder = path.substr(0, path.size() - kTail.size());
    size_t start = 0;
    for (;;) {
        const size_t end = folder.find('/', start);
        const std::string component = folder.substr(start, end - start);
        const auto endsWith = [&component](const std::string& suffix) {
            return component.size() > suffix.size() &&
                   component.compare(component.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        if (endsWith(".plugin") || endsWith(".webplugin"))
            return end == std::string::npos ? folder : "";
        if (end == std::string::npos) return "";
        start = end + 1;
    }
}

std::string archiveError(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "unknown error";
}

}  // namespace

bool readPackageContents(const std::string& path, PackageContents& contents, std::string& reason) {
    contents = PackageContents();
    ArchivePtr reader(archive_read_new());
    if (!reader) {
        reason = "cannot start libarchive";
        return false;
    }
    // Plain tar only: that is the package form the installer takes.
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 65536) != ARCHIVE_OK) {
        reason = "is not a tar package libarchive can read: " + archiveError(reader.get());
        return false;
    }
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const std::string member = memberPath(archive_entry_pathname(entry));
        contents.members.insert(member);
        const std::string folder = bundleFolderOf(member);
        if (folder.empty()) continue;
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
            reason = member + " is not a regular file in the package";
            return false;
        }
        const la_int64_t size = archive_entry_size(entry);
        if (size <= 0 || size > kMaxInfoPlistBytes) {
            reason = member + " is " + std::to_string(size) + " bytes, not an Info.plist";
            return false;
        }
        std::string bytes(static_cast<size_t>(size), '\0');
        const la_ssize_t got = archive_read_data(reader.get(), &bytes[0], bytes.size());
        if (got != static_cast<la_ssize_t>(size)) {
            reason = "cannot read " + member + ": " + archiveError(reader.get());
            return false;
        }
        contents.bundles.push_back({folder, bytes});
    }
    if (status != ARCHIVE_EOF) {
        reason = "is not a tar package libarchive can read: " + archiveError(reader.get());
        return false;
    }
    return true;
}

}  // namespace quillmar::catalog
