#include "plugin/StreamFile.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// Ends a stream's file because it cannot be a whole download: what it holds and what it
// saved are dropped, so no part of it is left to be taken for a package.
void dropSavedFile(StreamFile* record) {
    if (record->file == nullptr) return;
    record->blocks->discard();
    std::fclose(record->file);
    record->file = nullptr;
    if (record->path != nullptr) unlink(record->path->c_str());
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
    stream->pdata =
        new StreamFile{file, path, 0, limit,
                       file != nullptr ? std::make_unique<BlockWriter>(fileno(file)) : nullptr};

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
            dropSavedFile(record);
            return -1;
        }
        record->received += length;
    }
    if (record != nullptr && record->file != nullptr) {
        if (!record->blocks->append(static_cast<const char*>(buffer),
                                    static_cast<size_t>(length))) {
            trace("[A] %s could not be written to %s: stopped\n", urlOf(stream).c_str(),
                  record->path != nullptr ? record->path->c_str() : "");
            dropSavedFile(record);
            return -1;
        }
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
    bool whole = true;
    if (record != nullptr) {
        if (record->path != nullptr) path = *record->path;
        if (record->file != nullptr) {
            // Everything received goes into the file before anyone reads it, a partial
            // download's too (it stays on disk as it always has).
            if (!record->blocks->flush()) {
                trace("[A] %s could not be written to %s: stopped\n", urlOf(stream).c_str(),
                      path.c_str());
                dropSavedFile(record);
                whole = false;
            } else {
                std::fclose(record->file);
            }
        }
        delete record->path;
        delete record;
    }
    // A failed transfer is reported by URLNotify, so each request completes exactly once. A
    // transfer that ended well but whose file could not be finished completes here, as a
    // failure, and URLNotify (told of a success) adds nothing.
    if (reason == NPRES_DONE && manager != nullptr) {
        manager->DownloadComplete(urlOf(stream), whole, whole ? path : std::string());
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
