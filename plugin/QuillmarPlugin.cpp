#include "plugin/QuillmarPlugin.h"

#include "manager/QuillmarObject.h"
#include "plugin/ScriptableObject.h"

// The instance is deleted by NPP_Destroy, after which the browser makes no more calls for it;
// its install manager goes with it so that nothing is left behind per page. The script object
// may outlive the instance in the page's hands: it is detached first, so that later script
// calls fail cleanly instead of reaching a freed manager, and the instance's reference to it is
// given back.
QuillmarPlugin::~QuillmarPlugin() {
    if (m_scriptableObject != nullptr) {
        detachScriptableObject();
        NPN_ReleaseObject(m_scriptableObject);
        m_scriptableObject = nullptr;
    }
    abandonOpenStreams();
    delete m_quillmarObject;
}

void QuillmarPlugin::OnConstruct() {
    m_quillmarObject = new QuillmarObject(getInstance(), &life());
}

void QuillmarPlugin::Destroy() {
    Plugin::Destroy();
    detachScriptableObject();
}

void QuillmarPlugin::detachScriptableObject() {
    if (m_scriptableObject == nullptr) return;
    m_scriptableObject->setQuillmarObject(nullptr);
    m_scriptableObject->setOwner(nullptr);
}
