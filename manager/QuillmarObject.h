#pragma once
// The install manager of one plug-in instance. It talks to the page through its JsCall.
#include "plugin/JsCall.h"
#include "plugin/npapi/npapi.h"

class QuillmarObject {
public:
    explicit QuillmarObject(NPP npp);
    virtual ~QuillmarObject();
    QuillmarObject(const QuillmarObject&) = delete;
    QuillmarObject& operator=(const QuillmarObject&) = delete;

private:
    [[maybe_unused]] NPP m_npp;
    JsCall m_jsCall;
};
