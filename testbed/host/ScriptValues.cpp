/*
 * Converts both ways between duktape values and NPVariants. Script objects become
 * ScriptValueObjects, one per heap pointer, kept alive in the stash's values section. NPObjects of
 * other classes become proxies from PluginObjectProxies, and a ScriptValueObject handed back is
 * pushed as the original script value. Strings leaving script are converted to UTF-8, and property
 * keys become integer or string identifiers.
 */
#include "testbed/host/ScriptValues.h"

#include <cmath>
#include <cstdlib>

#include <duktape.h>

#include "testbed/host/PluginObjectProxies.h"
#include "testbed/host/SafeScriptCalls.h"
#include "testbed/host/ScriptValueObject.h"
#include "testbed/host/Variants.h"

namespace quillmar::host {

namespace {

// duktape keeps characters outside the Basic Multilingual Plane as surrogate pairs, each
// written as three bytes (CESU-8); a plug-in expects UTF-8, so pairs are joined into one
// four-byte sequence on the way out.
std::string toUtf8(const char* bytes, std::size_t length) {
    std::string out;
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length;) {
        if (i + 6 <= length && p[i] == 0xED && (p[i + 1] & 0xF0) == 0xA0 &&
            (p[i + 2] & 0xC0) == 0x80 && p[i + 3] == 0xED && (p[i + 4] & 0xF0) == 0xB0 &&
            (p[i + 5] & 0xC0) == 0x80) {
            const unsigned high = 0xD000u | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            const unsigned low = 0xD000u | ((p[i + 4] & 0x3Fu) << 6) | (p[i + 5] & 0x3Fu);
            // For example, ED A0 BD ED B8 80 gives high 0xD83D and low 0xDE00, so codePoint is
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as F0 9F 98 80.
            const unsigned codePoint = 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
            i += 6;
        } else {
            out.push_back(static_cast<char>(p[i]));
            ++i;
        }
    }
    return out;
}

bool isArrayIndex(const std::string& key) {
    // Accepts canonical decimals of at most ten digits up to INT32_MAX, so "5" and "2147483647"
    // pass while "05", "-1" and "4294967295" do not. The length limit keeps strtoll in range.
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return false;
    if (key.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::strtoll(key.c_str(), nullptr, 10) <= INT32_MAX;
}

}  // namespace

ScriptValues::ScriptValues(duk_context* ctx, ScriptStash& stash, IdentifierTable& identifiers,
                           ObjectRegistry& objects, PageHost& host, PluginObjectProxies& proxies)
    : m_ctx(ctx),
      m_stash(stash),
      m_identifiers(identifiers),
      m_objects(objects),
      m_host(host),
      m_proxies(proxies) {}

void ScriptValues::pushVariant(const NPVariant& variant) {
    switch (variant.type) {
        case NPVariantType_Null:
            duk_push_null(m_ctx);
            break;
        case NPVariantType_Bool:
            duk_push_boolean(m_ctx, variant.value.boolValue);
            break;
        case NPVariantType_Int32:
            duk_push_int(m_ctx, variant.value.intValue);
            break;
        case NPVariantType_Double:
            duk_push_number(m_ctx, variant.value.doubleValue);
            break;
        case NPVariantType_String: {
            const NPString& text = variant.value.stringValue;
            // A string variant without characters becomes the empty string.
            if (text.UTF8Characters) {
                duk_push_lstring(m_ctx, text.UTF8Characters, text.UTF8Length);
            } else {
                duk_push_string(m_ctx, "");
            }
            break;
        }
        case NPVariantType_Object:
            pushObject(variant.value.objectValue);
            break;
        case NPVariantType_Void:
        default:
            duk_push_undefined(m_ctx);
            break;
    }
}

void ScriptValues::pushObject(NPObject* object) {
    // An object the registry no longer holds as alive is pushed as null.
    if (!m_objects.isAlive(object)) {
        duk_push_null(m_ctx);
        return;
    }
    // A round trip gives back the same script value, not a proxy of its wrapper.
    if (const ScriptValueObject* value = ScriptValueObject::from(object)) {
        pushKept(*value);
        return;
    }
    m_proxies.push(object);
}

void ScriptValues::toVariant(int index, NPVariant* variant) {
    const duk_idx_t at = duk_normalize_index(m_ctx, index);
    switch (duk_get_type(m_ctx, at)) {
        case DUK_TYPE_NULL:
            NULL_TO_NPVARIANT(*variant);
            return;
        case DUK_TYPE_BOOLEAN:
            BOOLEAN_TO_NPVARIANT(duk_get_boolean(m_ctx, at), *variant);
            return;
        case DUK_TYPE_NUMBER: {
            // Whole numbers that fit travel as int32, the rest as double.
            const double number = duk_get_number(m_ctx, at);
            // For example, 3 travels as int32 3, while 2.5, 2147483648 and -0 travel as doubles;
            // the sign test keeps -0 from becoming 0.
            if (std::floor(number) == number && number >= INT32_MIN && number <= INT32_MAX &&
                !(number == 0 && std::signbit(number))) {
                INT32_TO_NPVARIANT(static_cast<int32_t>(number), *variant);
            } else {
                DOUBLE_TO_NPVARIANT(number, *variant);
            }
            return;
        }
        case DUK_TYPE_STRING: {
            duk_size_t length = 0;
            const char* bytes = duk_get_lstring(m_ctx, at, &length);
            setStringVariant(toUtf8(bytes, length), variant);
            return;
        }
        case DUK_TYPE_OBJECT: {
            // A proxy hands the plug-in its own NPObject back, with a new reference.
            if (NPObject* plugin = m_proxies.objectOfProxy(duk_get_heapptr(m_ctx, at))) {
                OBJECT_TO_NPVARIANT(m_objects.retain(plugin), *variant);
                return;
            }
            // Functions are objects here too, so objectFor answers them with a referenced
            // ScriptValueObject. Only a failure of objectFor falls through to void, as do all
            // other types.
            NPObject* object = objectFor(at);
            if (object) {
                OBJECT_TO_NPVARIANT(object, *variant);
                return;
            }
            break;
        }
        default:
            break;
    }
    VOID_TO_NPVARIANT(*variant);
}

NPObject* ScriptValues::objectFor(int index) {
    const duk_idx_t at = duk_normalize_index(m_ctx, index);
    void* pointer = duk_get_heapptr(m_ctx, at);
    if (!pointer) return nullptr;
    const auto known = m_byHeapPointer.find(pointer);
    // Each script object has at most one ScriptValueObject; asking again retains the existing one.
    if (known != m_byHeapPointer.end()) return m_objects.retain(known->second);
    NPObject* object = m_objects.create(nullptr, ScriptValueObject::npClass(), true);
    if (!object) return nullptr;
    duk_push_global_object(m_ctx);
    // Only the global object is marked as the window, which makes its invoke calls reported to the
    // host.
    const bool isWindow = duk_get_heapptr(m_ctx, -1) == pointer;
    duk_pop(m_ctx);
    auto* value = static_cast<ScriptValueObject*>(object);
    // The stash copy keeps the script value alive for as long as the NPObject exists, and forget
    // drops it.
    value->attach(*this, m_stash.keep(ScriptStash::kValues, at), pointer, isWindow);
    m_byHeapPointer[pointer] = value;
    return object;
}

void ScriptValues::forget(const ScriptValueObject& object) {
    m_stash.drop(ScriptStash::kValues, object.slot());
    m_byHeapPointer.erase(object.heapPointer());
}

void ScriptValues::pushKept(const ScriptValueObject& object) {
    m_stash.push(ScriptStash::kValues, object.slot());
}

NPIdentifier ScriptValues::identifierForKey(const std::string& key) {
    // For example, "7" becomes integer identifier 7, while "07" or "x" become string identifiers.
    return isArrayIndex(key) ? m_identifiers.forInt(static_cast<int32_t>(std::stoll(key)))
                             : m_identifiers.forString(key);
}

std::string ScriptValues::displayText(int index) {
    const duk_idx_t at = duk_normalize_index(m_ctx, index);
    duk_size_t length = 0;
    if (duk_is_string(m_ctx, at)) {
        const char* bytes = duk_get_lstring(m_ctx, at, &length);
        return toUtf8(bytes, length);
    }
    // Plain objects are shown as JSON, so {a:1} becomes {"a":1}; functions and plug-in proxies
    // skip this step. When encoding throws or gives no string, the value falls through to a
    // protected ToString.
    if (duk_is_object(m_ctx, at) && !duk_is_function(m_ctx, at) &&
        !m_proxies.objectOfProxy(duk_get_heapptr(m_ctx, at))) {
        duk_dup(m_ctx, at);
        if (duk_safe_call(m_ctx, safeJson, nullptr, 1, 1) == DUK_EXEC_SUCCESS &&
            duk_is_string(m_ctx, -1)) {
            const char* bytes = duk_get_lstring(m_ctx, -1, &length);
            std::string text = toUtf8(bytes, length);
            duk_pop(m_ctx);
            return text;
        }
        duk_pop(m_ctx);
    }
    duk_dup(m_ctx, at);
    // Works on a copy, and a throwing toString does not escape.
    const char* bytes = duk_safe_to_lstring(m_ctx, -1, &length);
    std::string text = toUtf8(bytes, length);
    duk_pop(m_ctx);
    return text;
}

std::string ScriptValues::stringArgument(int index) {
    // undefined reads as an empty string, not as the text "undefined".
    return duk_is_undefined(m_ctx, index) ? std::string() : displayText(index);
}

void ScriptValues::reportError(int index) {
    // The error's stack text goes to the host, and a null result is replaced by a fixed message.
    const char* text = duk_safe_to_stacktrace(m_ctx, index);
    m_host.pageError(text ? text : "unknown error");
}

}  // namespace quillmar::host
