#pragma once
// The system log (NSLog): one line on standard error, "<date> <time>.<ms> <process>[<pid>] "
// followed by the message. A line end is added unless the message has one. The line goes out in
// a single write, so lines of different processes sharing the stream do not mix.
// Formats follow printf; where a macOS format has "%@", pass a C string with "%s".
namespace macos {

void systemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether systemLog writes at all (on by default). A program that runs product code for its own
// report turns the lines off rather than touching its standard error.
void showSystemLog(bool shown);

}  // namespace macos
