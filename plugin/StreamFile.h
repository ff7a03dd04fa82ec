#pragma once
// The instance's side of the browser's URL streams: every response is saved into a fresh
// private directory under the temporary directory, and the install manager hears when it
// starts, as each piece arrives, and exactly once when the request ends.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "npapi/npapi.h"
#include "plugin/BlockWriter.h"

class QuillmarObject;

// Kept in the stream's pdata from NewStream to DestroyStream.
struct StreamFile {
    FILE* file;
    std::string* path;
    // Bytes received so far, and the most this stream may bring (see streamWrite).
    int64_t received = 0;
    int64_t limit = 0;
    // The file's pieces on their way in blocks; there whenever `file` is.
    std::unique_ptr<BlockWriter> blocks;
};

// A new private directory made from "<TMPDIR or /var/tmp/>/QM.XXXXXX"; "" when it cannot be
// made, the template included (a TMPDIR too long for the 1024-byte template is refused).
std::string makeStreamDirectory();

// The operations behind QuillmarPlugin's stream entry points. `manager` may be null (an
// instance being torn down): the stream is then consumed and nobody is told.
// A stream may bring at most the manager's DownloadLimit (the build's ceiling without a
// manager). One that announces more, or more than the disk has free, is refused by
// streamNew before anything is written; one that grows past it is stopped by streamWrite,
// which removes what it saved. Either way the browser ends the request as failed, so the
// install manager hears a failed download. A file that cannot take what it was given (a full
// disk) is removed the same way: a truncated package must never pass as a whole one.
// Pieces reach the file in blocks; all of them are in it when streamDestroy closes it, before
// the install manager is told, whatever the reason the stream ended.
NPError streamNew(QuillmarObject* manager, NPStream* stream);
int32_t streamWrite(QuillmarObject* manager, NPStream* stream, int32_t length, void* buffer);
NPError streamDestroy(QuillmarObject* manager, NPStream* stream, NPReason reason);
void streamURLNotify(QuillmarObject* manager, const char* url, NPReason reason);

// A stream the browser never ended for an instance it destroyed (WebKit stops the streams of a
// removed element without a word to the plug-in): its file is closed and what it saved removed,
// with its directory, and the record freed. Nobody is told.
void streamAbandon(StreamFile* record);
