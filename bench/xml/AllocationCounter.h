#pragma once
// Counts the bytes the C heap holds, with their peak, by standing in for malloc and its
// kin (glibc's own functions do the work). The benchmark runs on one thread.
#include <cstddef>

namespace xml_bench {

// Starts a measurement: the peak becomes the bytes held now.
void resetPeak();
// Bytes held at the peak since resetPeak, above what was held then.
size_t peakSinceReset();

}  // namespace xml_bench
