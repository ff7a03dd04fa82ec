#pragma once
// What a long browsing session costs, as a page can ask for it: a page that writes the console
// message "quillmar-browser:memory ..." has the process's heap in use (malloc's own count),
// resident size and open descriptors (how many of them sockets: the network's connections come
// and go with the pages) written after it. Benchmarks read them between page loads.
#include <QString>

namespace quillmar::browser {

inline constexpr char kMemoryReportRequest[] = "quillmar-browser:memory";

// "heap=BYTES rss=BYTES fds=N sockets=M" for this process; a figure that cannot be read is -1.
QString memoryReport();

}  // namespace quillmar::browser
