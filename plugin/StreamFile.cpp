#include "plugin/StreamFile.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/PrivateTemp.h"
#include "common/Trace.h"
#include "common/urlutil.h"
#include "manager/QuillmarObject.h"
#include "quillmar_config.h"

namespace {

std::string urlOf(const NPStream* stream) {
    return stream->url != nullptr ? std::string(stream->url) : std::string();
}

// The announced length as the install manager takes it: one that no int can hold counts as
// not announced.
int announcedLength(const NPStream* stream) {
    return stream->end > static_cast<uint32_t>(INT_MAX) ? 0 : static_cast<int>(stream->end);
}

// Bytes the unprivileged user may still write in `directory`; -1 when unknown.
long long freeBytesIn(const std::string& directory) {
    struct statvfs fs;
    if (statvfs(directory.c_str(), &fs) != 0) return -1;
    const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return free > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                             : static_cast<long long>(free);
}

// Appends a piece to the download and leaves nothing buffered. The piece goes to the file's
// descriptor in one write: through stdio, a piece of 512 KiB became a 4 KiB copy into the
// stream's buffer and two writes, the small one flushed at once anyway.
void writePiece(FILE* file, const char* data, size_t length) {
    std::fflush(file);
    const int descriptor = fileno(file);
    while (length > 0) {
        const ssize_t written = ::write(descriptor, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

std::string makeStreamDirectory() {
    privatetemp::Failure failure = privatetemp::Failure::None;
    std::string directory = privatetemp::makeFolder("QM.", privatetemp::kVarTmp, &failure);
    if (failure == privatetemp::Failure::TooLong) {
        trace("[A] TMPDIR is too long for a download directory\n");
    } else if (failure == privatetemp::Failure::NotMade) {
        trace("[A] cannot make a download directory from %s/QM.XXXXXX\n",
              privatetemp::folder(privatetemp::kVarTmp).c_str());
    }
    return directory;
}

NPError streamNew(QuillmarObject* manager, NPStream* stream) {
    if (stream == nullptr) return NPERR_INVALID_PARAM;
    trace("NewStream\n");
    trace("header:%s\n", stream->headers != nullptr ? stream->headers : "");
    trace("end:%d\n", static_cast<int>(stream->end));

    const std::string url = urlOf(stream);
    const int64_t limit = manager != nullptr ? manager->DownloadLimit() : QUILLMAR_MAX_DOWNLOAD;
    const long long announced = static_cast<long long>(stream->end);
    if (announced > limit) {
        trace("[A] %s announces %lld bytes, more than the %lld allowed: stopped\n", url.c_str(),
              announced, static_cast<long long>(limit));
        return NPERR_GENERIC_ERROR;
    }
    const std::string directory = makeStreamDirectory();
    if (announced > 0 && !directory.empty()) {
        const long long free = freeBytesIn(directory);
        if (free >= 0 && free < announced) {
            trace("[A] %s announces %lld bytes, only %lld are free in %s: stopped\n", url.c_str(),
                  announced, free, directory.c_str());
            rmdir(directory.c_str());
            return NPERR_GENERIC_ERROR;
        }
    }
    const std::string name = urlutil::getLastPath(url);
    std::string* path = new std::string(directory.empty() ? std::string() : directory + "/" + name);
    FILE* file = nullptr;
    // "." and ".." would name the directory or its parent, never a new file of this stream.
    if (!directory.empty() && !name.empty() && name != "." && name != "..") {
        file = std::fopen(path->c_str(), "wb");
    }
    stream->pdata = new StreamFile{file, path, 0, limit};

    if (manager != nullptr) manager->DownloadStart(url, announcedLength(stream));
    return NPERR_NO_ERROR;
}

int32_t streamWrite(QuillmarObject* manager, NPStream* stream, int32_t length, void* buffer) {
    if (stream == nullptr || length <= 0 || buffer == nullptr) return length > 0 ? length : 0;
    auto* record = static_cast<StreamFile*>(stream->pdata);
    if (record != nullptr) {
        if (length > record->limit - record->received) {
            trace("[A] %s grew past the %lld bytes allowed: stopped\n", urlOf(stream).c_str(),
                  static_cast<long long>(record->limit));
            // What was saved is no package the catalogue signed for, and the point of the
            // limit is the disk: nothing of it stays.
            if (record->file != nullptr) {
                std::fclose(record->file);
                record->file = nullptr;
                if (record->path != nullptr) unlink(record->path->c_str());
            }
            return -1;
        }
        record->received += length;
    }
    if (record != nullptr && record->file != nullptr) {
        writePiece(record->file, static_cast<const char*>(buffer), static_cast<size_t>(length));
    } else {
        trace("file open error:%s\n",
              record != nullptr && record->path != nullptr ? record->path->c_str() : "");
    }
    if (manager != nullptr) {
        manager->DownloadData(urlOf(stream), static_cast<const char*>(buffer), length);
    }
    return length;
}

NPError streamDestroy(QuillmarObject* manager, NPStream* stream, NPReason reason) {
    if (stream == nullptr) return NPERR_NO_ERROR;
    trace("DestroyStream\n");
    auto* record = static_cast<StreamFile*>(stream->pdata);
    stream->pdata = nullptr;
    std::string path;
    if (record != nullptr) {
        if (record->file != nullptr) std::fclose(record->file);
        if (record->path != nullptr) path = *record->path;
        delete record->path;
        delete record;
    }
    // A failed transfer is reported by URLNotify, so each request completes exactly once.
    if (reason == NPRES_DONE && manager != nullptr) {
        manager->DownloadComplete(urlOf(stream), true, path);
    }
    return NPERR_NO_ERROR;
}

void streamURLNotify(QuillmarObject* manager, const char* url, NPReason reason) {
    trace("URLNotify:%d\n", reason);
    if (reason == NPRES_DONE || manager == nullptr) return;
    manager->DownloadComplete(url != nullptr ? url : "", false, "");
}

void streamAbandon(StreamFile* record) {
    if (record == nullptr) return;
    if (record->file != nullptr) std::fclose(record->file);
    if (record->path != nullptr && !record->path->empty()) {
        unlink(record->path->c_str());
        const size_t slash = record->path->rfind('/');
        if (slash != std::string::npos && slash > 0) rmdir(record->path->substr(0, slash).c_str());
    }
    delete record->path;
    delete record;
}
