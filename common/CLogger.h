#pragma once
// A tagged debug channel that is switched off for good: it takes its arguments (so the format
// is still checked at compile time) and writes nothing. Always returns 0.

class CLogger {
public:
    static int D(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
};
