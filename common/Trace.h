#pragma once
// The product's trace lines: unconditional diagnostics that go to standard output, formatted as
// printf formats them and buffered with the rest of standard output, so they keep their order
// with everything else the process prints there.
//
// A program that runs product code for other ends (a tool, a benchmark, a fuzz target) sends the
// lines elsewhere with Trace::redirect, or drops them with Trace::discard, instead of touching
// its standard output; ScopedTraceRedirect does the same for one stretch of code.
#include <cstddef>
#include <cstdio>

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace Trace {

// Bytes as they are, NULs included (copies of another program's output).
void write(const char* data, std::size_t size);
// Pushes out what is buffered, for lines that must be seen before a child process writes.
void flush();

// Where the lines go now: standard output unless redirected; null while they are discarded.
std::FILE* destination();
// Sends the lines to `to` (not owned; it must outlive the redirection); null discards them.
void redirect(std::FILE* to);
void discard();

}  // namespace Trace
