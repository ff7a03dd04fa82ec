#include "plugin/StreamFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/PrivateTemp.h"
#include "common/urlutil.h"
#include "manager/QuillmarObject.h"

namespace {

std::string urlOf(const NPStream* stream) {
    return stream->url != nullptr ? std::string(stream->url) : std::string();
}

// The announced length as the install manager takes it: one that no int can hold counts as
// not announced.
int announcedLength(const NPStream* stream) {
    return stream->end > static_cast<uint32_t>(INT_MAX) ? 0 : static_cast<int>(stream->end);
}

}  // namespace

std::string makeStreamDirectory() {
    privatetemp::Failure failure = privatetemp::Failure::None;
    std::string directory = privatetemp::makeFolder("QM.", privatetemp::kVarTmp, &failure);
    if (failure == privatetemp::Failure::TooLong) {
        printf("[A] TMPDIR is too long for a download directory\n");
    } else if (failure == privatetemp::Failure::NotMade) {
        printf("[A] cannot make a download directory from %s/QM.XXXXXX\n",
               privatetemp::folder(privatetemp::kVarTmp).c_str());
    }
    return directory;
}

NPError streamNew(QuillmarObject* manager, NPStream* stream) {
    if (stream == nullptr) return NPERR_INVALID_PARAM;
    printf("NewStream\n");
    printf("header:%s\n", stream->headers != nullptr ? stream->headers : "");
    printf("end:%d\n", static_cast<int>(stream->end));

    const std::string url = urlOf(stream);
    const std::string directory = makeStreamDirectory();
    const std::string name = urlutil::getLastPath(url);
    std::string* path = new std::string(directory.empty() ? std::string() : directory + "/" + name);
    FILE* file = nullptr;
    // "." and ".." would name the directory or its parent, never a new file of this stream.
    if (!directory.empty() && !name.empty() && name != "." && name != "..") {
        file = std::fopen(path->c_str(), "wb");
    }
    stream->pdata = new StreamFile{file, path};

    if (manager != nullptr) manager->DownloadStart(url, announcedLength(stream));
    return NPERR_NO_ERROR;
}

int32_t streamWrite(QuillmarObject* manager, NPStream* stream, int32_t length, void* buffer) {
    if (stream == nullptr || length <= 0 || buffer == nullptr) return length > 0 ? length : 0;
    auto* record = static_cast<StreamFile*>(stream->pdata);
    if (record != nullptr && record->file != nullptr) {
        std::fwrite(buffer, 1, static_cast<size_t>(length), record->file);
        std::fflush(record->file);
    } else {
        printf("file open error:%s\n",
               record != nullptr && record->path != nullptr ? record->path->c_str() : "");
    }
    if (manager != nullptr) {
        manager->DownloadData(urlOf(stream), static_cast<const char*>(buffer), length);
    }
    return length;
}

NPError streamDestroy(QuillmarObject* manager, NPStream* stream, NPReason reason) {
    if (stream == nullptr) return NPERR_NO_ERROR;
    printf("DestroyStream\n");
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
    printf("URLNotify:%d\n", reason);
    if (reason == NPRES_DONE || manager == nullptr) return;
    manager->DownloadComplete(url != nullptr ? url : "", false, "");
}
