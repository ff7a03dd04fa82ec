#pragma once
// Reading the files a tool is given, the same way in every tool: the whole of a regular file,
// or the reason in a few words a person understands ("no such file", "is a folder, not a
// file"), never an exception and never a half-read file taken for a whole one.
#include <cstddef>
#include <string>

namespace quillmar::cli {

// Inputs larger than this are refused: catalogues, certificates and plug-in lists are small,
// and a tool must not try to hold a disk image in memory because it was given the wrong path.
constexpr std::size_t kMaxInputBytes = 64u << 20;

// The whole content of the file at `path`, or false with `reason` saying why not.
bool readInputFile(const std::string& path, std::string& content, std::string& reason,
                   std::size_t maxBytes = kMaxInputBytes);

// Why the file at `path` is no regular file that can be opened for reading; "" when it is one.
std::string unreadableFileReason(const std::string& path);

// Why `path` is no folder whose entries can be listed; "" when it is one.
std::string unreadableFolderReason(const std::string& path);

}  // namespace quillmar::cli
