/*
 * Each section is a plain object stored under its name in the global stash. Kept values sit at
 * integer slots taken from one counter that all sections share.
 */
#include "testbed/host/ScriptStash.h"

#include <initializer_list>

#include <duktape.h>

namespace quillmar::host {

ScriptStash::ScriptStash(duk_context* ctx) : m_ctx(ctx) {
    duk_push_global_stash(ctx);
    for (const char* section : {kValues, kWrappers, kTimers}) {
        duk_push_object(ctx);
        duk_put_prop_string(ctx, -2, section);
    }
    duk_pop(ctx);
}

void ScriptStash::pushSection(const char* section) {
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, section);
    duk_remove(m_ctx, -2);
}

uint32_t ScriptStash::keep(const char* section, int index) {
    // The index is made absolute first because pushSection pushes a value: keep(s, -1) would
    // otherwise copy the section into itself.
    const duk_idx_t absolute = duk_normalize_index(m_ctx, index);
    const uint32_t slot = m_nextSlot++;
    pushSection(section);
    duk_dup(m_ctx, absolute);
    duk_put_prop_index(m_ctx, -2, slot);
    duk_pop(m_ctx);
    return slot;
}

void ScriptStash::push(const char* section, uint32_t slot) {
    pushSection(section);
    duk_get_prop_index(m_ctx, -1, slot);
    duk_remove(m_ctx, -2);
}

void ScriptStash::drop(const char* section, uint32_t slot) {
    pushSection(section);
    duk_del_prop_index(m_ctx, -1, slot);
    duk_pop(m_ctx);
}

}  // namespace quillmar::host
