// File-open and folder dialogs behind one interface so windows can be driven by tests.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/prompter.h"

namespace platform {

struct OpenFileRequest {
  std::string title;
  // VB-style filter: pairs of description and patterns separated by '|',
  // e.g. "CSV|*.csv|画像|*.jpg;*.png". Empty means all files.
  std::string filter;
  std::filesystem::path initialFolder;
  bool fileMustExist = true;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Empty = cancelled.
  virtual std::optional<std::filesystem::path> OpenFile(const OpenFileRequest& request) = 0;
  // Empty = cancelled.
  virtual std::optional<std::filesystem::path> PickFolder(const std::string& title,
                                                          const std::filesystem::path& start) = 0;
};

// Converts a VB-style filter ("desc|*.a;*.b|desc2|*.c") to Qt name filters
// ("desc (*.a *.b)", "desc2 (*.c)"). Throws std::invalid_argument on an odd
// number of parts.
std::vector<std::string> QtNameFilters(const std::string& vbFilter);
// The patterns of each file type of a VB-style filter, in order, blanks
// trimmed; a type without patterns gets "*".
std::vector<std::vector<std::string>> FilterPatterns(const std::string& vbFilter);

// Tests: queued answers, every request recorded. A call with nothing queued
// for it throws UnexpectedPrompt.
class ScriptedFileDialogs : public FileDialogs {
 public:
  // Queue the answer of the next OpenFile call (std::nullopt = cancelled).
  ScriptedFileDialogs& ExpectOpenFile(std::optional<std::filesystem::path> answer);
  // Queue the answer of the next PickFolder call (std::nullopt = cancelled).
  ScriptedFileDialogs& ExpectPickFolder(std::optional<std::filesystem::path> answer);

  std::optional<std::filesystem::path> OpenFile(const OpenFileRequest& request) override;
  std::optional<std::filesystem::path> PickFolder(const std::string& title,
                                                  const std::filesystem::path& start) override;

  struct FolderRequest {
    std::string title;
    std::filesystem::path start;
  };
  const std::vector<OpenFileRequest>& OpenRequests() const { return openRequests_; }
  const std::vector<FolderRequest>& FolderRequests() const { return folderRequests_; }
  std::size_t Remaining() const { return expected_.size(); }
  // Every unexpected call so far (also when the caller swallowed the exception).
  const std::vector<std::string>& Unexpected() const { return unexpected_; }
  // Throws UnexpectedPrompt when an unexpected call came or queued answers were not used.
  void ExpectNoMore() const;

 private:
  struct Expectation {
    bool folder = false;
    std::optional<std::filesystem::path> answer;
  };
  std::deque<Expectation> expected_;
  std::vector<OpenFileRequest> openRequests_;
  std::vector<FolderRequest> folderRequests_;
  std::vector<std::string> unexpected_;
};

}  // namespace platform
