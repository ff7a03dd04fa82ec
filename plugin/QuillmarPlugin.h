#pragma once
// The instance of one embedding element. It draws nothing; it owns the element's install
// manager, which serves the page's script calls and the browser's streams.
#include "plugin/Plugin.h"

class QuillmarObject;
class ScriptableObject;

class QuillmarPlugin : public Plugin {
public:
    ~QuillmarPlugin() override;

    void OnConstruct() override;

    QuillmarObject* getQuillmarObject() const { return m_quillmarObject; }

private:
    [[maybe_unused]] ScriptableObject* m_scriptableObject = nullptr;
    QuillmarObject* m_quillmarObject = nullptr;
};
