/*
 * Writes a run's two CSV result files: a heat log of received temperatures and a spread-area table
 * with one line per minute. Each line is built in UTF-8 with every item in double quotes and a CR
 * LF end, then converted to CP932. A whole new file goes through platform::AtomicWriteFile; added
 * rows go through AppendBytes. Two flags record whether each file was created by this object in
 * the current run. BeginRun and the minute-0 spread-area line must come first, because appends are
 * skipped or refused until then.
 */
#include "simulator/fire/results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/number.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "simulator/fire/heat_received.h"
#include "simulator/scenario/conditions.h"

namespace simulator {

namespace fs = std::filesystem;

namespace {

std::string Quoted(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 2);
  s += '"';
  s += text;
  s += '"';
  return s;
}

std::string QuotedNumber(double v) { return Quoted(CsvNumberText(v)); }
std::string QuotedInt(long long v) { return Quoted(std::to_string(v)); }

// Joins the items with commas and ends with CR LF, so {"\"1\"", "\"2\""} gives "1","2" in quotes
// followed by CR LF. An empty list gives a bare line end.
std::string Line(std::initializer_list<std::string> items) {
  std::string s;
  bool first = true;
  for (const std::string& item : items) {
    if (!first) s += ',';
    s += item;
    first = false;
  }
  s += "\r\n";
  return s;
}

// Where the rows of a log end: just after its last line end, found among the
// last bytes of the file (a row is far shorter). A file that ends in a line
// end (or holds none to go back to) ends there.
off_t EndOfLastRow(int fd, off_t size) {
  // Only the last 64 KiB are read. A tail that holds no line end returns the size, so nothing is
  // cut. For example, a 100-byte file whose last '\n' is at byte 89 yields 90, and bytes 90 to 99
  // count as a partial row.
  constexpr off_t kTail = 64 * 1024;
  const off_t from = size > kTail ? size - kTail : 0;
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    // pread reads at an explicit offset and leaves the file position alone. A read error or an
    // early end of file returns the full size, so nothing is truncated.
    const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, from + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return size;
    got += static_cast<std::size_t>(n);
  }
  const std::size_t last = tail.find_last_of('\n');
  // An empty file gives an empty tail, which has no line end, so its size 0 is returned.
  if (last == std::string::npos || last + 1 == tail.size()) return size;
  return from + static_cast<off_t>(last) + 1;
}

// Appends the rows of one step to a log with a single write, so that a program
// killed meanwhile leaves the step's rows whole or not at all as far as the
// system allows. A log that ends in the middle of a row (a run killed while it
// wrote) has that partial row dropped first. On failure the file is cut back
// to the rows it held.
std::optional<std::string> AppendBytes(const fs::path& path, const std::string& bytes) {
  // O_APPEND puts every write at the current end, which includes the new end after the ftruncate
  // below.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return "結果ファイル「" + platform::PathText(path) + "」に書き込めません: " + platform::ErrorText(errno);
  // Closes the descriptor on every return path below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Directories and other non-regular files are refused before anything is truncated.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return "結果ファイル「" + platform::PathText(path) + "」を読み取れません";
  const off_t before = EndOfLastRow(fd, st.st_size);
  if (before != st.st_size && ::ftruncate(fd, before) != 0)
    return "結果ファイル「" + platform::PathText(path) + "」の途中で切れた行を削除できません";
  std::size_t written = 0;
  int error = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 is reported as ENOSPC, so the message always carries a non-zero
      // error.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (written == bytes.size()) return std::nullopt;
  // Cuts the file back to the last whole row, so a partial write leaves no fragment. The result of
  // this ftruncate is ignored because the write error is the one reported.
  [[maybe_unused]] const int ignored = ::ftruncate(fd, before);
  return "結果ファイル「" + platform::PathText(path) + "」に書き込めません: " + platform::ErrorText(error);
}

// A figure that is not finite has no number form: the line is not written.
std::string NotFinite(const fs::path& path) {
  return "結果ファイル「" + platform::PathText(path) + "」に書き込めません: 値が無限大または非数です";
}

// On a conversion failure, out is not assigned and the encoding exception becomes the returned
// message.
std::optional<std::string> Encode(const std::string& utf8, std::string& out) {
  try {
    out = platform::Utf8ToCp932(utf8);
    return std::nullopt;
  } catch (const platform::EncodingError& e) {
    return std::string("結果ファイルの文字を Shift_JIS に変換できません: ") + platform::ExceptionText(e);
  }
}

std::optional<std::string> Replace(const fs::path& path, const std::string& utf8) {
  std::string bytes;
  if (auto error = Encode(utf8, bytes)) return error;
  try {
    platform::AtomicWriteFile(path, bytes);
  } catch (const platform::FileError& e) {
    return std::string("結果ファイルを作成できません: ") + platform::ExceptionText(e);
  }
  return std::nullopt;
}

std::optional<std::string> Append(const fs::path& path, const std::string& utf8) {
  std::string bytes;
  if (auto error = Encode(utf8, bytes)) return error;
  return AppendBytes(path, bytes);
}

}  // namespace

std::string CsvNumberText(double value) { return common::FormatNumber(value, common::NumberForm::ResultFile); }

fs::path ResultFiles::OutputFolder(const Model& model) {
  return model.StateFolder / fs::path(std::u8string(kOutputFolderName.begin(), kOutputFolderName.end()));
}

// Both flags are cleared first, so a start that is skipped or fails leaves the later appends
// disabled.
std::optional<std::string> ResultFiles::BeginRun(const Model& model) {
  heatLogReady_ = false;
  spreadAreaReady_ = false;
  if (!model.SaveResults && !model.SaveImages) return std::nullopt;
  if (model.StateFolder.empty()) return std::string("結果を保存する状態フォルダがありません。");
  const fs::path folder = OutputFolder(model);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // An existing folder is not an error. is_directory catches a plain file with the same name, and
  // that case is reported as ENOTDIR when ec is clear.
  if (ec || !fs::is_directory(folder, ec))
    return "結果フォルダ「" + platform::PathText(folder) +
           "」を作成できません: " + platform::ErrorText(ec ? ec.value() : ENOTDIR);
  // With tree shielding off, heatLogReady_ stays false and AppendHeatLog writes nothing for the
  // whole run.
  if (model.TreesEnabled == kFalse) return std::nullopt;
  const std::string header = Line({Quoted("経過時間(分)"), Quoted("火元メッシュI番号"), Quoted("火元メッシュJ番号"),
                                   Quoted("受熱メッシュI番号"), Quoted("受熱メッシュJ番号"),
                                   Quoted("火元からみた受熱位置"), Quoted("受熱温度(℃)")});
  const fs::path path = folder / fs::path(std::u8string(kHeatLogFileName.begin(), kHeatLogFileName.end()));
  if (auto error = Replace(path, header)) return error;
  heatLogReady_ = true;
  return std::nullopt;
}

std::optional<std::string> ResultFiles::AppendHeatLog(const Model& model, const std::vector<HeatLogRow>& rows) {
  // Writes nothing and reports no error when the step produced no rows or the log was not created
  // in this run.
  if (rows.empty() || !heatLogReady_) return std::nullopt;
  const fs::path path = OutputFolder(model) / fs::path(std::u8string(kHeatLogFileName.begin(), kHeatLogFileName.end()));
  std::string text;
  text.reserve(rows.size() * 64);
  // The whole step is formatted before anything is written, so a single non-finite value drops all
  // of that step's rows instead of leaving some of them in the file.
  try {
    for (const HeatLogRow& r : rows) {
      text += Line({QuotedInt(r.minute), QuotedInt(r.sourceI), QuotedInt(r.sourceJ), QuotedInt(r.targetI),
                    QuotedInt(r.targetJ), Quoted(ReceivingPositionText(r.k)), QuotedNumber(r.value)});
    }
  } catch (const common::NonFiniteNumber&) {
    return NotFinite(path);
  }
  return Append(path, text);
}

std::optional<std::string> ResultFiles::WriteSpreadAreaLine(const Model& model) {
  if (!model.SaveResults) return std::nullopt;
  if (model.StateFolder.empty()) return std::string("結果を保存する状態フォルダがありません。");
  // Uses the wind table entry for minute t when t lies inside the table; otherwise the displayed
  // box values are used.
  const int t = model.ElapsedMinutes;
  std::int16_t direction = model.WindDirectionBox;
  long long speed = model.WindSpeed;
  if (t >= 0 && static_cast<std::size_t>(t) < model.WindTable.size()) {
    direction = model.WindTable[static_cast<std::size_t>(t)].Direction;
    speed = model.WindTable[static_cast<std::size_t>(t)].Speed;
  }
  const fs::path path =
      OutputFolder(model) / fs::path(std::u8string(kSpreadAreaFileName.begin(), kSpreadAreaFileName.end()));
  // These values are checked up front because no catch surrounds the formatting in this method.
  // EndMinutes / 60 is checked at every minute, even though it is written only at minute 0.
  if (!std::isfinite(model.LastTally.MeshArea) || !std::isfinite(model.EndMinutes / 60.0)) return NotFinite(path);
  const std::string line = Line({QuotedInt(t), Quoted(std::string(WindDirectionName(direction))), QuotedInt(speed),
                                 QuotedInt(model.LastTally.BuildingCount), QuotedNumber(model.LastTally.MeshArea)});
  // At minute 0 the file is rebuilt with four header lines and the first row. The header is the
  // end time and step heads, their values (EndMinutes 180 and StepMinutes 1 give "3" and "1"), one
  // empty quoted item, and then the column heads.
  if (t == 0) {
    spreadAreaReady_ = false;
    std::error_code ec;
    // Any error here is ignored; if the folder is still missing, Replace reports it.
    fs::create_directories(OutputFolder(model), ec);
    std::string text = Line({Quoted("終了時間(時間)"), Quoted("単位時間(分)")});
    text += Line({QuotedNumber(model.EndMinutes / 60.0), QuotedInt(model.StepMinutes)});
    text += Line({Quoted("")});
    text += Line({Quoted("経過時間(分)"), Quoted("風向"), Quoted("風速(メートル毎秒)"), Quoted("延焼建物数(軒)"),
                  Quoted("延焼面積(平方メートル)")});
    text += line;
    if (auto error = Replace(path, text)) return error;
    spreadAreaReady_ = true;
    return std::nullopt;
  }
  // Unlike the heat log, a missing minute-0 creation is reported as an error instead of being
  // skipped silently.
  if (!spreadAreaReady_)
    return "結果ファイル「" + platform::PathText(path) + "」は実行の開始時に作成されていないため、書き込みません";
  return Append(path, line);
}

}  // namespace simulator
