#pragma once
// Protected pieces for duk_safe_call: each runs inside it, so a throwing getter, proxy trap or
// conversion in page script ends up as a result code, not a longjmp through our frames. The
// comment on each gives the stack it takes and leaves.
#include <duktape.h>

namespace quillmar::host {

duk_ret_t safeIsCallable(duk_context* ctx, void*);  // [obj key] -> [bool]
duk_ret_t safeHasProp(duk_context* ctx, void*);     // [obj key] -> [bool]
duk_ret_t safeGetProp(duk_context* ctx, void*);     // [obj key] -> [value]
duk_ret_t safePutProp(duk_context* ctx, void*);     // [obj key value] -> []
duk_ret_t safeDelProp(duk_context* ctx, void*);     // [obj key] -> [bool]
duk_ret_t safeOwnKeys(duk_context* ctx, void*);     // [obj] -> [array of keys]
duk_ret_t safeJson(duk_context* ctx, void*);        // [value] -> [text]

}  // namespace quillmar::host
