// The instance's stream entry points: each hands the stream to the stream-file operations
// together with the instance's install manager.
#include <cstdio>

#include "common/Trace.h"
#include "plugin/QuillmarPlugin.h"
#include "plugin/StreamFile.h"

NPError QuillmarPlugin::NewStream(NPMIMEType /*type*/, NPStream* stream, NPBool /*seekable*/,
                                  uint16_t* /*stype*/) {
    const NPError result = streamNew(m_quillmarObject, stream);
    // Only a stream that streamNew gave a record is tracked, so abandonOpenStreams can free the
    // records the browser never ended.
    if (result == NPERR_NO_ERROR && stream != nullptr && stream->pdata != nullptr) {
        m_openStreams.insert(static_cast<StreamFile*>(stream->pdata));
    }
    return result;
}

NPError QuillmarPlugin::DestroyStream(NPStream* stream, NPReason reason) {
    // Erased before streamDestroy deletes the record, so the set never holds a freed pointer; a
    // pdata not in the set is simply not found.
    if (stream != nullptr) m_openStreams.erase(static_cast<StreamFile*>(stream->pdata));
    return streamDestroy(m_quillmarObject, stream, reason);
}

void QuillmarPlugin::abandonOpenStreams() {
    // Run from the destructor: each stream still open has its file closed and removed and its
    // record freed.
    for (StreamFile* record : m_openStreams) streamAbandon(record);
    m_openStreams.clear();
}

void QuillmarPlugin::StreamAsFile(NPStream* /*stream*/, const char* fname) {
    trace("StreamAsFile:%s\n", fname != nullptr ? fname : "");
}

int32_t QuillmarPlugin::WriteReady(NPStream* /*stream*/) {
    // The same count is offered for every stream, whatever has been written so far.
    return 0x0fffffff;
}

int32_t QuillmarPlugin::Write(NPStream* stream, int32_t /*offset*/, int32_t len, void* buffer) {
    // The offset is ignored: streamWrite appends data in the order it is delivered.
    return streamWrite(m_quillmarObject, stream, len, buffer);
}

void QuillmarPlugin::URLNotify(const char* url, NPReason reason, void* /*notifyData*/) {
    // Only a failed request is completed here; a successful one was completed by DestroyStream.
    streamURLNotify(m_quillmarObject, url, reason);
}
