/*
 * Turns VB-style filters ("description|patterns|...") into Qt name filters and shows Qt's own file
 * and folder dialogs, with a hook that can adjust each dialog before it runs. ScriptedFileDialogs
 * answers the same two calls from a queue of answers filled in advance. It records every request
 * and throws UnexpectedPrompt when a call does not match the front of the queue. ExpectNoMore then
 * reports any mismatch and any answer left over.
 */
#include "platform/dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QStringList>
#include <stdexcept>

#include "platform/qt_text.h"

namespace platform {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    auto end = text.find(separator, start);
    // Empty parts are kept: "a||b" gives "a", "", "b", and an empty text gives one empty part.
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The patterns of each file type of a VB-style filter, in order.
std::vector<QStringList> FilterPatterns(const std::string& vbFilter) {
  std::vector<QStringList> result;
  const std::vector<std::string> parts = Split(vbFilter, '|');
  for (std::size_t i = 1; i < parts.size(); i += 2) {
    QStringList patterns;
    for (const std::string& pattern : Split(parts[i], ';')) {
      const std::string p = Trim(pattern);
      if (!p.empty()) patterns << ToQString(p);
    }
    // The "*" fallback matches QtNameFilters, so both lists stay aligned index for index.
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    result.push_back(patterns);
  }
  return result;
}

}  // namespace

// Example: "CSV|*.csv; *.txt" -> "CSV (*.csv *.txt)". Spaces around descriptions and patterns are
// dropped, and empty patterns are skipped.
std::vector<std::string> QtNameFilters(const std::string& vbFilter) {
  std::vector<std::string> filters;
  if (vbFilter.empty()) return filters;
  const std::vector<std::string> parts = Split(vbFilter, '|');
  // An odd number of parts means a description without patterns, which throws
  // std::invalid_argument.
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
    if (patterns.empty()) patterns.push_back('*');
    filters.push_back(Trim(parts[i]) + " (" + patterns + ")");
  }
  return filters;
}

// --- QtFileDialogs -------------------------------------------------------------------

QtFileDialogs::QtFileDialogs(QWidget* parent) : parent_(parent) {}

std::optional<std::filesystem::path> QtFileDialogs::OpenFile(const OpenFileRequest& request) {
  QStringList nameFilters;
  for (const std::string& f : QtNameFilters(request.filter)) nameFilters << ToQString(f);
  QFileDialog dialog(parent_, ToQString(request.title), PathToQString(request.initialFolder));
  // The non-native dialog is used, and it is that dialog's file list model that apply looks up
  // with findChild.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!nameFilters.isEmpty()) {
    dialog.setNameFilters(nameFilters);
    // The dialog only parses ASCII patterns out of a filter text, so a pattern such as
    // "データ作成状況.csv" would match nothing. Give the file list the patterns directly,
    // now and whenever the user picks another file type.
    const std::vector<QStringList> patterns = FilterPatterns(request.filter);
    // The lists are captured by value because the connection outlives this block. The index of the
    // selected filter text is also the index of its patterns, because both lists come from the
    // same parts in the same order.
    auto apply = [&dialog, nameFilters, patterns](const QString& selected) {
      const qsizetype index = nameFilters.indexOf(selected);
      auto* model = dialog.findChild<QFileSystemModel*>();
      if (index < 0 || model == nullptr || index >= static_cast<qsizetype>(patterns.size())) return;
      model->setNameFilters(patterns[static_cast<std::size_t>(index)]);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, apply);
    // The first filter is the one shown when the dialog opens, so its patterns are applied before
    // exec.
    apply(nameFilters.first());
  }
  if (beforeExec) beforeExec(&dialog);
  // Cancelling or an empty selection returns nullopt.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return ToPath(chosen.first());
}

std::optional<std::filesystem::path> QtFileDialogs::PickFolder(const std::string& title,
                                                               const std::filesystem::path& start) {
  QFileDialog dialog(parent_, ToQString(title), PathToQString(start));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (beforeExec) beforeExec(&dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return ToPath(chosen.first());
}

// --- ScriptedFileDialogs ---------------------------------------------------------------

ScriptedFileDialogs& ScriptedFileDialogs::ExpectOpenFile(std::optional<std::filesystem::path> answer) {
  // `false` marks a file-open answer and `true` a folder answer. The calls must come in the queued
  // order.
  expected_.push_back(Expectation{false, std::move(answer)});
  return *this;
}

ScriptedFileDialogs& ScriptedFileDialogs::ExpectPickFolder(std::optional<std::filesystem::path> answer) {
  expected_.push_back(Expectation{true, std::move(answer)});
  return *this;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::OpenFile(const OpenFileRequest& request) {
  // The request is recorded before the check, so unexpected calls appear in the list too.
  openRequests_.push_back(request);
  if (expected_.empty() || expected_.front().folder) {
    // The message is also kept in `unexpected_`, so ExpectNoMore reports it even when the thrown
    // exception was caught.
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
  // A wrong call is reported before any answers that were never used.
  if (!unexpected_.empty()) throw UnexpectedPrompt(unexpected_.front());
  if (!expected_.empty()) {
    throw UnexpectedPrompt(std::to_string(expected_.size()) + " expected file dialog(s) never came");
  }
}

}  // namespace platform
