/*
 * Turns VB-style filter strings into Qt name filters or per-type pattern lists, and gives tests a
 * FileDialogs that answers from a queue. Both filter functions split on '|' into alternating
 * description and pattern parts, then split each pattern part on ';' and trim spaces.
 * ScriptedFileDialogs keeps one queue for both dialog kinds, so answers must be queued in the
 * order the calls will come. Every request is recorded before it is checked.
 */
#include "platform/services/dialogs.h"

#include <stdexcept>

namespace platform {

namespace {

// Keeps empty parts and always returns at least one: "a||b" gives "a", "", "b", and an empty text
// gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Strips only spaces, not tabs; a text of spaces alone becomes empty.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<std::string> QtNameFilters(const std::string& vbFilter) {
  std::vector<std::string> filters;
  if (vbFilter.empty()) return filters;
  const std::vector<std::string> parts = Split(vbFilter, '|');
  // An empty part still counts, so "CSV|" is two parts and passes, while "CSV" alone throws.
  if (parts.size() % 2 != 0) {
    throw std::invalid_argument("file filter needs pairs of description and patterns: " + vbFilter);
  }
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    std::string patterns;
    for (const std::string& pattern : Split(parts[i + 1], ';')) {
      const std::string p = Trim(pattern);
      if (p.empty()) continue;
      if (!patterns.empty()) patterns += ' ';
      patterns += p;
    }
    // A type whose pattern part holds only blanks or ';' matches every file.
    if (patterns.empty()) patterns.push_back('*');
    // E.g. "Images | *.jpg; *.png" becomes "Images (*.jpg *.png)".
    filters.push_back(Trim(parts[i]) + " (" + patterns + ")");
  }
  return filters;
}

std::vector<std::vector<std::string>> FilterPatterns(const std::string& vbFilter) {
  std::vector<std::vector<std::string>> result;
  const std::vector<std::string> parts = Split(vbFilter, '|');
  // Starts at the first pattern part and never throws: an odd part count drops the trailing
  // description, and an empty filter gives no types at all.
  for (std::size_t i = 1; i < parts.size(); i += 2) {
    std::vector<std::string> patterns;
    for (const std::string& pattern : Split(parts[i], ';')) {
      std::string p = Trim(pattern);
      if (!p.empty()) patterns.push_back(std::move(p));
    }
    if (patterns.empty()) patterns.push_back("*");
    result.push_back(std::move(patterns));
  }
  return result;
}

// --- ScriptedFileDialogs ---------------------------------------------------------------

ScriptedFileDialogs& ScriptedFileDialogs::ExpectOpenFile(std::optional<std::filesystem::path> answer) {
  expected_.push_back(Expectation{false, std::move(answer)});
  return *this;
}

ScriptedFileDialogs& ScriptedFileDialogs::ExpectPickFolder(std::optional<std::filesystem::path> answer) {
  expected_.push_back(Expectation{true, std::move(answer)});
  return *this;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::OpenFile(const OpenFileRequest& request) {
  openRequests_.push_back(request);
  // A folder answer at the front is not consumed by a file-open call; it stays queued, so
  // Remaining and ExpectNoMore still count it.
  if (expected_.empty() || expected_.front().folder) {
    unexpected_.push_back("unexpected file-open dialog \"" + request.title + "\"");
    throw UnexpectedPrompt(unexpected_.back());
  }
  auto answer = std::move(expected_.front().answer);
  expected_.pop_front();
  return answer;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::PickFolder(const std::string& title,
                                                                     const std::filesystem::path& start) {
  folderRequests_.push_back(FolderRequest{title, start});
  if (expected_.empty() || !expected_.front().folder) {
    unexpected_.push_back("unexpected folder dialog \"" + title + "\"");
    throw UnexpectedPrompt(unexpected_.back());
  }
  auto answer = std::move(expected_.front().answer);
  expected_.pop_front();
  return answer;
}

void ScriptedFileDialogs::ExpectNoMore() const {
  // The first unexpected call is reported ahead of any count of unused answers.
  if (!unexpected_.empty()) throw UnexpectedPrompt(unexpected_.front());
  if (!expected_.empty()) {
    throw UnexpectedPrompt(std::to_string(expected_.size()) + " expected file dialog(s) never came");
  }
}

}  // namespace platform
