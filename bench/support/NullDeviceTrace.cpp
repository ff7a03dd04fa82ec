/*
 * Redirects the trace only if /dev/null opened; otherwise ok() stays false.
 */
#include "bench/support/NullDeviceTrace.h"

namespace quillmar_bench {

NullDeviceTrace::NullDeviceTrace() : m_nullDevice(std::fopen("/dev/null", "we")) {
    if (m_nullDevice) m_redirect.emplace(m_nullDevice.get());
}

}  // namespace quillmar_bench
