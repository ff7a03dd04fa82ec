#pragma once
// The product's trace lines written to /dev/null for as long as it lives: writing them is part
// of the cost measured, a terminal's speed is not. Standard output keeps the table rows alone.
#include <cstdio>
#include <memory>
#include <optional>

#include "common/ScopedTraceRedirect.h"

namespace quillmar_bench {

class NullDeviceTrace {
public:
    NullDeviceTrace();
    // False when /dev/null could not be opened; the lines then go where they went before.
    bool ok() const { return m_redirect.has_value(); }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> m_nullDevice;
    std::optional<ScopedTraceRedirect> m_redirect;  // ends before the device is closed
};

}  // namespace quillmar_bench
