#pragma once
// Calls into the page's script for one plug-in instance: global functions on the page's window
// object, invoked by name with up to two arguments, plus one named operation per page callback.
#include <string>

#include "npapi/InstanceLife.h"
#include "npapi/npruntime.h"

class JsCall {
public:
    // Fetches the page's window object once; without one, every call fails. With `life`, a call
    // whose page script destroyed the instance unwinds (InstanceGone) instead of returning.
    explicit JsCall(NPP npp, const InstanceLife* life = nullptr);
    virtual ~JsCall();
    // The window reference is owned: a copy would release it twice.
    JsCall(const JsCall&) = delete;
    JsCall& operator=(const JsCall&) = delete;

    // Invokes the page function `name` with the non-null arguments in order. On success the
    // page's result is moved into `result` (the caller releases it with NPN_ReleaseVariantValue)
    // or, without `result`, released at once. On failure `result` is untouched.
    bool callJS(const std::string& name, NPVariant* result, const NPVariant* firstArgument,
                const NPVariant* secondArgument);
    bool callJS(const std::string& name, const std::string& argument);
    bool callJS(const std::string& name, int argument);
    bool callJS(const std::string& name);
    // Sets `answer` only when the call succeeded and the page returned a bool.
    void callJS(const std::string& name, bool& answer, const std::string& argument);

    void QM_setInstallList(const std::string& installListJson);
    void QM_setInstallMessage(const std::string& message);
    void QM_setInstallStage(const std::string& stage);
    void QM_setInstallProgress(int percent);
    void QM_complete();
    void QM_updated();
    // True only if the page's "confirm" ran and returned the bool true.
    bool confirm(const std::string& question);
    // The browser's plug-in list as JSON text; "" when the page function fails or returns
    // anything but a string.
    std::string pluginInfo2JSON();

    // True while a page function called through this object is running: a call from the page
    // that arrives now is nested inside one of the plug-in's own callbacks.
    bool isCallingPage() const { return m_pageCalls > 0; }

private:
    NPP m_npp;
    NPObject* m_window;
    const InstanceLife* m_life;
    int m_pageCalls = 0;
};
