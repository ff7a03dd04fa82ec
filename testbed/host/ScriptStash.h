#pragma once
// Script values kept alive for the C++ side: each lives in a section of duktape's global stash
// under a slot number, until it is dropped. Slot numbers are never reused, whatever the
// section, so a stale slot finds nothing instead of another value.
#include <cstdint>

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace quillmar::host {

class ScriptStash {
public:
    static constexpr const char* kValues = "values";      // values handed to plug-ins
    static constexpr const char* kWrappers = "wrappers";  // proxies of plug-in objects
    static constexpr const char* kTimers = "timers";      // a timer's function and arguments

    // Makes the sections in the heap's stash.
    explicit ScriptStash(duk_context* ctx);

    // Keeps the value at `index` and answers its slot.
    uint32_t keep(const char* section, int index);
    // Pushes the kept value (undefined once dropped).
    void push(const char* section, uint32_t slot);
    void drop(const char* section, uint32_t slot);

private:
    void pushSection(const char* section);

    duk_context* m_ctx;
    uint32_t m_nextSlot = 1;
};

}  // namespace quillmar::host
