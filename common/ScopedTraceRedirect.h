#pragma once
// Sends the product's trace lines to another stream (null: nowhere) for as long as it lives,
// then back to wherever they went before. What was written up to then is flushed first, so
// no line lands on the wrong side of the switch.
#include <cstdio>

#include "common/Trace.h"

class ScopedTraceRedirect {
public:
    explicit ScopedTraceRedirect(std::FILE* to) : m_previous(Trace::destination()) {
        Trace::flush();
        Trace::redirect(to);
    }
    ~ScopedTraceRedirect() {
        Trace::flush();
        Trace::redirect(m_previous);
    }
    ScopedTraceRedirect(const ScopedTraceRedirect&) = delete;
    ScopedTraceRedirect& operator=(const ScopedTraceRedirect&) = delete;

private:
    std::FILE* m_previous;
};
