// File helpers: atomic replace, reading without blocking, line counting,
// file stamps.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/error.h"
// The modes of new files and of files put in place of others, which every
// writer of files takes from here.
#include "platform/files/file_modes.h"

namespace platform {

// Failures of the helpers below. what() is Japanese text for the user naming
// the file: "ファイル「<path>」を書き込めません: <reason>".
class FileError : public common::Error {
 public:
  explicit FileError(const std::string& what, std::string reason = {})
      : common::Error(what), reason_(std::move(reason)) {}
  // What went wrong without the path (the system's reason, what stands in the
  // file's place, ...), for a message that names the file itself; what()
  // when there is nothing shorter.
  std::string Reason() const { return reason_.empty() ? std::string(what()) : reason_; }

 private:
  std::string reason_;
};

// What stands at a path that is to be read or replaced as a file.
enum class FileKind { Missing, Regular, Folder, NamedPipe, Device, Socket, LinkLoop, Other };

// A write refused because the file has no write permission (it stays as it is).
class ReadOnlyFileError : public FileError {
 public:
  using FileError::FileError;
};

// A read or write refused because something else than a regular file stands
// at the path.
class NotRegularFileError : public FileError {
 public:
  NotRegularFileError(const std::string& what, FileKind kind, std::string reason = {})
      : FileError(what, std::move(reason)), kind_(kind) {}
  FileKind Kind() const { return kind_; }

 private:
  FileKind kind_;
};

// What stands at a path instead of a regular file, in words for the user
// ("通常のファイルではなく名前付きパイプです", ...); empty for Regular.
std::string_view KindText(FileKind kind);

// The reason of a failed file operation for the user: a Japanese reason for
// the errno values a user meets (no permission, read-only drive, disk full,
// name too long, a folder in the way, ...); other values give their number
// and, after it, the system's own English words, which a search finds.
std::string ErrorText(int err);
std::string ErrorText(const std::error_code& ec);

// What went wrong, for the user, whatever was thrown: for a file system
// failure the paths it names and ErrorText of its code; for another system
// failure ErrorText; for memory that ran out, that; else what() when it is
// the programs' own Japanese text, and only that an unexpected error stopped
// the work, and to try again, when it is a library's (or a programmer's)
// words in English. Closed as a sentence (Sentence): it ends the box that
// tells it.
std::string ExceptionText(const std::exception& e);

// A reason as the last sentence of a box: closed with 。 unless it ends a
// sentence already (。！？!?). A text that ends in a full-width space is a
// padded text of the programs' own, and one whose last line is a path (a
// "/" at its start, after any blanks) ends with the path's name: both stay as
// they stand.
std::string Sentence(std::string reason);

// Opens a regular file for reading and returns its descriptor (the caller
// closes it). The open never blocks: a named pipe, device, socket or folder is
// refused after the open, a link loop by the open itself. On failure returns -1
// and sets `kind` (Missing also for other open errors) and `err` (an errno value,
// 0 when the kind alone says what is wrong).
int OpenRegularForReading(const std::filesystem::path& path, FileKind& kind, int& err);

// What a file of the given st_mode is.
FileKind KindOfMode(mode_t mode);

// The file a write of `path` replaces: `path` itself, or the final target of
// the symbolic link(s) at `path` (relative targets taken from the link's
// folder). Throws FileError when a link cannot be read, NotRegularFileError
// for a loop of links.
std::filesystem::path WriteTarget(const std::filesystem::path& path);

// Writes all of `bytes` to the open file `fd`, going on after interrupted
// and partial writes. Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

// Flushes a folder's entries (a file created or renamed in it) to disk.
// Best effort: a folder that cannot be opened or flushed is passed over.
void SyncFolder(const std::filesystem::path& folder);

// Gives back the memory the system caches the contents of the regular file
// at `path` in (through links), for a file about to be replaced: its contents
// are not read again, and the new file's pages then take memory just given
// back, which is quick to touch again. Memory the system has not used for a
// while may have to be supplied anew first: on a virtual machine that returns
// unused memory to its host, copying a large file into it at times took tens
// of times as long. Only a hint: nothing on disk changes, and a path that is
// missing, unreadable or no regular file is left alone (a pipe or a device is
// never opened).
void ReleaseCachedPages(const std::filesystem::path& path);

// Replaces `path` with `bytes` atomically: the bytes go to a temporary file in
// the same folder, are flushed, and the temporary file is renamed over `path`.
// On any failure the previous file is left whole, the temporary file is
// removed, and FileError is thrown naming the file.
// - A symbolic link is written through: its final target is replaced and the
//   link stays (a dangling link creates its target; a loop is refused).
// - A file without write permission (made read-only by the user) is refused and
//   left as it is (ReadOnlyFileError); a file on a read-only drive is refused
//   as such (FileError with the drive's reason); a replaced file keeps its
//   permission bits.
// - Anything but a regular file at the path (a folder, named pipe, device,
//   socket) is refused without blocking.
// - Temporary files left by writers of the same file that were killed (their
//   process no longer exists) are removed first, and the replaced file's
//   cached pages are given back (ReleaseCachedPages).
// Under a file-size limit the write fails with FileError once SIGXFSZ is
// ignored (IgnoreFileSizeSignal); otherwise the system ends the process.
void AtomicWriteFile(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file. Throws FileError when it cannot be read or is not a
// regular file (refused without blocking, see OpenRegularForReading).
std::string ReadWholeFile(const std::filesystem::path& path);

// The line number a text file's end reaches, counted as the original file-system
// object did when a file was opened for appending: the number of line breaks
// (CR LF, or a lone LF or CR) plus one. An empty file gives 1. Needs read access only.
// Throws FileError when the file cannot be read.
std::int64_t CountLinesAtEnd(const std::filesystem::path& path);

// What tells a file's content apart without reading it: its device, inode,
// size and modification time. Rewriting or replacing the file changes it.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of a file looked at with stat or fstat.
FileStamp StampOf(const struct stat& st);

// The stamp of the file at `path`; none when it cannot be looked at.
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

// A path as UTF-8 text for messages.
std::string PathText(const std::filesystem::path& path);

// Whether anything stands at `path`, and whether it is a regular file, links
// followed; a path that cannot be looked at counts as nothing there.
bool Exists(const std::filesystem::path& path);
bool IsFile(const std::filesystem::path& path);

// The entry `name` (UTF-8 text) in `folder`.
std::filesystem::path Child(const std::filesystem::path& folder, std::string_view name);

}  // namespace platform
