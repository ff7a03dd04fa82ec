/*
 * Runs page script for one plug-in instance. The constructor takes a reference to the window
 * object, and the destructor gives it back. The four-argument callJS does every invocation. Each
 * other overload and each named page operation only builds its arguments and passes through it. A
 * result from the browser is either handed to the caller or released in that call. When page
 * script destroys the instance during a call, InstanceLife makes the call unwind with
 * InstanceGone.
 */
#include "npapi/JsCall.h"

#include <algorithm>
#include <limits>

#include "npapi/npfunctions.h"

namespace {

// The variant points at the bytes of `text` without copying them, so it is valid only while `text`
// lives, and it is never given to NPN_ReleaseVariantValue.
NPVariant stringVariant(const std::string& text) {
    NPVariant variant;
    // A script string cannot say more than 4 GiB; longer text is cut rather than wrapped.
    const size_t length = std::min<size_t>(text.size(), std::numeric_limits<uint32_t>::max());
    STRINGN_TO_NPVARIANT(text.data(), length, variant);
    return variant;
}

}  // namespace

// If NPN_GetValue fails, m_window stays null and every later callJS returns false at once.
JsCall::JsCall(NPP npp, const InstanceLife* life) : m_npp(npp), m_window(nullptr), m_life(life) {
    NPObject* window = nullptr;
    if (NPN_GetValue(m_npp, NPNVWindowNPObject, &window) == NPERR_NO_ERROR) m_window = window;
}

// The browser handed us a reference to its window object; give it back.
JsCall::~JsCall() {
    if (m_window != nullptr) NPN_ReleaseObject(m_window);
}

bool JsCall::callJS(const std::string& name, NPVariant* result, const NPVariant* firstArgument,
                    const NPVariant* secondArgument) {
    // A going instance calls its page no more.
    if (m_life != nullptr) m_life->resumeAfterBrowserCall();
    if (m_window == nullptr) return false;
    // Arguments are copied into the first `count` slots in order, so a null first argument with a
    // non-null second puts the second in slot zero.
    NPVariant arguments[2];
    uint32_t count = 0;
    if (firstArgument != nullptr) arguments[count++] = *firstArgument;
    if (secondArgument != nullptr) arguments[count++] = *secondArgument;

    // A null identifier comes back when the browser refuses the name or has no entry for it; no
    // call is made then.
    NPIdentifier method = NPN_GetStringIdentifier(name.c_str());
    if (method == nullptr) return false;
    NPVariant pageResult;
    VOID_TO_NPVARIANT(pageResult);
    // The counter brackets only NPN_Invoke, so isCallingPage is true just while page script runs.
    // It is back down before the going check throws, so an unwinding call leaves it balanced.
    ++m_pageCalls;
    const bool called = NPN_Invoke(m_npp, m_window, method, arguments, count, &pageResult);
    --m_pageCalls;
    if (m_life != nullptr && m_life->isGoing()) {
        // The page destroyed the instance from inside the call: its answer is browser memory
        // that is still ours to give back, and nothing else is done for it.
        if (called) NPN_ReleaseVariantValue(&pageResult);
        m_life->resumeAfterBrowserCall();
    }
    if (!called) return false;
    // On success the page's variant passes to the caller unchanged, and releasing it becomes their
    // duty.
    if (result != nullptr) {
        *result = pageResult;
    } else {
        NPN_ReleaseVariantValue(&pageResult);
    }
    return true;
}

bool JsCall::callJS(const std::string& name, const std::string& argument) {
    const NPVariant variant = stringVariant(argument);
    return callJS(name, nullptr, &variant, nullptr);
}

bool JsCall::callJS(const std::string& name, int argument) {
    NPVariant variant;
    INT32_TO_NPVARIANT(argument, variant);
    return callJS(name, nullptr, &variant, nullptr);
}

bool JsCall::callJS(const std::string& name) {
    return callJS(name, nullptr, nullptr, nullptr);
}

void JsCall::callJS(const std::string& name, bool& answer, const std::string& argument) {
    const NPVariant variant = stringVariant(argument);
    NPVariant result;
    // When the call fails, `answer` keeps whatever value it came in with.
    if (!callJS(name, &result, &variant, nullptr)) return;
    // A result of any other type is still released, and `answer` is left as it was.
    if (NPVARIANT_IS_BOOLEAN(result)) answer = NPVARIANT_TO_BOOLEAN(result);
    NPN_ReleaseVariantValue(&result);
}

void JsCall::QM_setInstallList(const std::string& installListJson) {
    callJS("QM_setInstallList", installListJson);
}

void JsCall::QM_setInstallMessage(const std::string& message) {
    callJS("QM_setInstallMessage", message);
}

void JsCall::QM_setInstallStage(const std::string& stage) {
    callJS("QM_setInstallStage", stage);
}

void JsCall::QM_setInstallProgress(int percent) {
    callJS("QM_setInstallProgress", percent);
}

void JsCall::QM_complete() {
    callJS("QM_complete");
}

void JsCall::QM_updated() {
    callJS("QM_updated");
}

// The default of false makes a failed call, or a non-bool answer, count as "no".
bool JsCall::confirm(const std::string& question) {
    bool answer = false;
    callJS("confirm", answer, question);
    return answer;
}

std::string JsCall::pluginInfo2JSON() {
    NPVariant result;
    // A failed call leaves `result` unset, so it must not be released here.
    if (!callJS("pluginInfo2JSON", &result, nullptr, nullptr)) return "";
    std::string json;
    if (NPVARIANT_IS_STRING(result)) {
        const NPString& text = NPVARIANT_TO_STRING(result);
        // UTF8Length bounds the copy, because the browser's string need not end in a nul byte.
        if (text.UTF8Characters != nullptr) json.assign(text.UTF8Characters, text.UTF8Length);
    }
    NPN_ReleaseVariantValue(&result);
    return json;
}
