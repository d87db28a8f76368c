// File helpers: atomic replace and line counting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces `path` with `bytes` atomically: the bytes go to a temporary file in
// the same folder, are flushed, and the temporary file is renamed over `path`.
// On any failure the previous file is left whole, the temporary file is
// removed, and FileError is thrown naming the file.
void AtomicWriteFile(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file. Throws FileError when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// The line number a text file's end reaches, counted as the original file-system
// object did when a file was opened for appending: the number of line breaks
// (CR LF, or a lone LF or CR) plus one. An empty file gives 1. Needs read access only.
// Throws FileError when the file cannot be read.
std::int64_t CountLinesAtEnd(const std::filesystem::path& path);

// A path as UTF-8 text for messages.
std::string PathText(const std::filesystem::path& path);

}  // namespace platform
