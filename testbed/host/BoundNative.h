#pragma once
// A duktape function that calls a member function of the object it was made for. The object
// rides on the function as a hidden pointer, so natives of different objects (page globals,
// the traps of plug-in object proxies) need no global lookup.
//
// The member answers the number of results it left on the stack (0 or 1), or -1 after pushing
// an error to throw. The throw happens here, in a frame that holds no C++ objects, so that
// duktape's error unwinding (a longjmp) skips no destructor.
#include <duktape.h>

namespace quillmar::host {

template <class Method>
struct NativeOwner;
template <class T>
struct NativeOwner<int (T::*)(duk_context*)> {
    using type = T;
};

template <auto Method>
duk_ret_t boundNative(duk_context* ctx) {
    using Owner = typename NativeOwner<decltype(Method)>::type;
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("self"));
    auto* owner = static_cast<Owner*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    const int results = (owner->*Method)(ctx);
    if (results < 0) return duk_throw(ctx);
    return results;
}

// Pushes the bound function; `magic` tells apart natives that share one member.
template <auto Method>
void pushBoundNative(duk_context* ctx, typename NativeOwner<decltype(Method)>::type* owner,
                     duk_idx_t args, int magic = 0) {
    duk_push_c_function(ctx, boundNative<Method>, args);
    duk_set_magic(ctx, -1, magic);
    duk_push_pointer(ctx, owner);
    duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("self"));
}

// The same, stored as property `name` of the object on top of the stack.
template <auto Method>
void putBoundNative(duk_context* ctx, typename NativeOwner<decltype(Method)>::type* owner,
                    const char* name, duk_idx_t args, int magic = 0) {
    pushBoundNative<Method>(ctx, owner, args, magic);
    duk_put_prop_string(ctx, -2, name);
}

}  // namespace quillmar::host
