/*
 * Each piece works on the arguments duk_safe_call placed on its stack and returns how many values
 * it leaves on top. The property pieces take the object at -2 and the key at -1.
 */
#include "testbed/host/SafeScriptCalls.h"

namespace quillmar::host {

duk_ret_t safeIsCallable(duk_context* ctx, void*) {
    duk_get_prop(ctx, -2);
    duk_push_boolean(ctx, duk_is_callable(ctx, -1));
    return 1;
}

duk_ret_t safeHasProp(duk_context* ctx, void*) {
    duk_push_boolean(ctx, duk_has_prop(ctx, -2));
    return 1;
}

duk_ret_t safeGetProp(duk_context* ctx, void*) {
    duk_get_prop(ctx, -2);
    return 1;
}

duk_ret_t safePutProp(duk_context* ctx, void*) {
    duk_put_prop(ctx, -3);
    return 0;
}

duk_ret_t safeDelProp(duk_context* ctx, void*) {
    duk_push_boolean(ctx, duk_del_prop(ctx, -2));
    return 1;
}

duk_ret_t safeOwnKeys(duk_context* ctx, void*) {
    duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
    duk_push_array(ctx);
    duk_uarridx_t index = 0;
    // With no value requested, duk_next pushes only each own key, which is appended to the array
    // at -2.
    while (duk_next(ctx, -2, 0)) {
        duk_put_prop_index(ctx, -2, index++);
    }
    return 1;
}

duk_ret_t safeJson(duk_context* ctx, void*) {
    duk_json_encode(ctx, -1);
    return 1;
}

}  // namespace quillmar::host
