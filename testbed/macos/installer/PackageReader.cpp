/*
 * Reads tar members one at a time through libarchive and turns each header into a PackageMember,
 * refusing anything but files, folders, symbolic links and hard links. next() reads a header under
 * a temporary UTF-8 locale. It then rereads the raw header blocks from the same descriptor,
 * starting at the position libarchive reports, and refuses unknown or NUL-bearing extension
 * headers before filling the member. copyData() reads or writes the data of the member that next()
 * returned last. The descriptor is rewound at construction and left open for its owner.
 */
#include "testbed/macos/installer/PackageReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>

#include "testbed/macos/installer/ExtensionHeaders.h"

namespace installer {

namespace {

const char kDamaged[] = "the package is damaged or is not a package";
const char kNotAFile[] = "the package holds a member that is not a file";

// pax names are UTF-8, and libarchive turns them into the current locale's characters: read
// under a UTF-8 locale they come over byte for byte (and a name that is not UTF-8 is refused),
// whatever locale the program itself runs in.
class Utf8Locale {
public:
    // If "C.UTF-8" cannot be made, m_locale stays 0 and the thread keeps whatever locale it had;
    // uselocale changes only the calling thread.
    Utf8Locale() : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0))) {
        if (m_locale != locale_t(0)) m_previous = uselocale(m_locale);
    }
    // The previous locale is put back before freeing, so the thread is never left using a freed
    // locale.
    ~Utf8Locale() {
        if (m_locale == locale_t(0)) return;
        uselocale(m_previous);
        freelocale(m_locale);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = locale_t(0);
};

PackageMember::Kind kindOf(archive_entry* entry) {
    // Tested before the file type, so a hard link is never classed by the type its header carries.
    if (archive_entry_hardlink(entry) != nullptr) return PackageMember::HardLink;
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return PackageMember::File;
        case AE_IFDIR:
            return PackageMember::Folder;
        case AE_IFLNK:
            return PackageMember::SymbolicLink;
        default:
            return PackageMember::Other;
    }
}

// write may take fewer bytes than asked, so it loops; EINTR is retried.
bool writeAll(int to, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t put = write(to, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        done += size_t(put);
    }
    return true;
}

}  // namespace

// archive_read_free is the deleter, so reset() frees the handle; a null m_archive is how later
// calls learn that setup failed.
PackageReader::PackageReader(int fd) : m_fd(fd), m_archive(archive_read_new(), archive_read_free) {
    if (!m_archive) return;
    // Packages are plain tar: no other format, no compression.
    if (archive_read_support_format_tar(m_archive.get()) != ARCHIVE_OK ||
        lseek(fd, 0, SEEK_SET) != 0 ||
        archive_read_open_fd(m_archive.get(), fd, 65536) != ARCHIVE_OK) {
        // Rewinding matters: the same descriptor is read once for checking and again for writing,
        // and the private copy leaves its offset at the end.
        m_archive.reset();
    }
}

PackageReader::~PackageReader() = default;

bool PackageReader::next(PackageMember* member, std::string* problem) {
    problem->clear();
    if (!m_archive) {
        *problem = kDamaged;
        return false;
    }
    // Held for the whole call, so the header read and the name lookups below all run under UTF-8.
    Utf8Locale utf8;
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(m_archive.get(), &entry);
    // The end returns false with problem left empty; callers use that to tell a clean end from
    // failure.
    if (status == ARCHIVE_EOF) return false;
    // A warning is a name that could not be read as written, or a header read only in part.
    if (status != ARCHIVE_OK) {
        *problem = kDamaged;
        return false;
    }
    *problem =
        extensionHeadersProblem(m_fd, uint64_t(archive_read_header_position(m_archive.get())));
    if (!problem->empty()) return false;
    const char* name = archive_entry_pathname(entry);
    member->name = name != nullptr ? name : "";
    member->kind = kindOf(entry);
    const char* link = member->kind == PackageMember::HardLink       ? archive_entry_hardlink(entry)
                       : member->kind == PackageMember::SymbolicLink ? archive_entry_symlink(entry)
                                                                     : nullptr;
    member->linkTarget = link != nullptr ? link : "";
    // Setuid, setgid and sticky bits are dropped: 04755 becomes 0755.
    member->mode = archive_entry_perm(entry) & 0777;
    const la_int64_t size = archive_entry_size(entry);
    member->size = size > 0 ? uint64_t(size) : 0;
    // Sparse files, any other kind, and a folder or link that claims data are refused; a missing
    // name counts as damage, not as an unsupported member.
    if (name == nullptr || member->kind == PackageMember::Other ||
        archive_entry_sparse_count(entry) != 0 ||
        (member->kind != PackageMember::File && member->size != 0)) {
        *problem = name == nullptr ? kDamaged : kNotAFile;
        return false;
    }
    return true;
}

bool PackageReader::copyData(int to) {
    if (!m_archive) return false;
    char buf[65536];
    for (;;) {
        const la_ssize_t got = archive_read_data(m_archive.get(), buf, sizeof buf);
        // 0 ends the member's data, and a negative value is a read error or a cut-short archive;
        // with to == -1 the data is only read.
        if (got == 0) return true;
        if (got < 0) return false;
        if (to >= 0 && !writeAll(to, buf, size_t(got))) return false;
    }
}

}  // namespace installer
