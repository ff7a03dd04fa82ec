#include "plugin/QuillmarPlugin.h"

#include "manager/QuillmarObject.h"

// The instance is deleted by NPP_Destroy, after which the browser makes no more calls for it;
// its install manager goes with it so that nothing is left behind per page.
QuillmarPlugin::~QuillmarPlugin() {
    delete m_quillmarObject;
}

void QuillmarPlugin::OnConstruct() {
    m_quillmarObject = new QuillmarObject(getInstance());
}
