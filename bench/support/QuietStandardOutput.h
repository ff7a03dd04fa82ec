#pragma once
// The product writes its trace lines to standard output unconditionally. While measuring they
// go to /dev/null (writing them is part of the cost, a terminal's speed is not); the report
// and the table rows go to the stream this returns, the real standard output. Null on failure.
#include <cstdio>

namespace quillmar_bench {

std::FILE* quietStandardOutput();

}  // namespace quillmar_bench
