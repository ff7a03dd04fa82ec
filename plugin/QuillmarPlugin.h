#pragma once
// The instance of one embedding element. It draws nothing; it owns the element's install
// manager, which serves the page's script calls and the browser's streams.
#include <set>

#include "plugin/Plugin.h"

class QuillmarObject;
class ScriptableObject;
struct StreamFile;

class QuillmarPlugin : public Plugin {
public:
    ~QuillmarPlugin() override;

    void OnConstruct() override;
    // The browser is done with the instance (NPP_Destroy): the script object no longer reaches
    // it, even if the instance itself must wait for a call of its own to end before it goes.
    void Destroy() override;

    // The browser's URL streams (QuillmarPluginStreams.cpp): each response is saved to a file
    // and reported to the install manager.
    NPError NewStream(NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype) override;
    NPError DestroyStream(NPStream* stream, NPReason reason) override;
    void StreamAsFile(NPStream* stream, const char* fname) override;
    int32_t WriteReady(NPStream* stream) override;
    int32_t Write(NPStream* stream, int32_t offset, int32_t len, void* buffer) override;
    void URLNotify(const char* url, NPReason reason, void* notifyData) override;

    // The element's script object (QuillmarPluginScripting.cpp): made on the first request,
    // the same object with one more reference on every request.
    NPObject* GetScriptableObject() override;

    QuillmarObject* getQuillmarObject() const { return m_quillmarObject; }

private:
    void detachScriptableObject();
    void abandonOpenStreams();

    ScriptableObject* m_scriptableObject = nullptr;
    QuillmarObject* m_quillmarObject = nullptr;
    // The records of the streams opened and not yet ended (NPStream pdata). The browser's
    // NPStream may be gone by NPP_Destroy; the records are ours.
    std::set<StreamFile*> m_openStreams;
};
