/*
 * Reads and writes the condition file as CP932 CSV text. Writing builds UTF-8 text section by
 * section in FormatConditionFile and converts it once at the end. Reading converts it back, splits
 * it into lines and walks them in file order with LineReader, whose counts and field checks throw
 * ConditionFileError naming a 1-based line. ReadConditionFileContents parses and then validates
 * against the model, turning each expected failure into a refusal notice; only after that does
 * ApplyContents change the model, through the same box choices the window makes. The parser must
 * consume the sections in the order the formatter emits them.
 */
#include "simulator/scenario/condition_file.h"

#include <charconv>
#include <system_error>

#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "simulator/scenario/conditions.h"

namespace simulator {

namespace fs = std::filesystem;

namespace {

// Every written line ends with CR LF, including the blank separators; SplitLines also accepts a
// lone LF or CR when reading.
const char* const kCrLf = "\r\n";

// No escaping is done: a value holding a double quote would not read back, because SplitFields
// ends a quoted field at the very next quote.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Splits CP932-decoded text into lines (CR LF, or a lone LF). The empty
// position after the final line break is not a line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      // A CR followed by LF counts as one break, so "a\r\nb" gives two lines with no empty one
      // between them; a lone CR also ends a line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // Text without a final break still yields its last line, and a final break adds no empty line. A
  // blank line before the end, though, is kept as an empty line and later fails the wind row's
  // field count.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// quoted records whether the value stood in quotes, because ParseInt refuses quoted numbers and
// ParseText refuses bare text.
struct Field {
  std::string text;
  bool quoted = false;
};

[[noreturn]] void Bad(std::size_t line, const std::string& what) {
  throw ConditionFileError(std::to_string(line + 1) + "行目: " + what);
}

// Fields of one CSV line: quoted strings (no inner quotes) or bare values.
std::vector<Field> SplitFields(const std::string& line, std::size_t lineNo) {
  std::vector<Field> fields;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    Field f;
    // A quoted field ends at the next quote; blanks after it are skipped, and anything other than
    // a comma or the line's end then fails the separator check.
    if (i < line.size() && line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) Bad(lineNo, "引用符が閉じていません");
      f.text = line.substr(i + 1, close - i - 1);
      f.quoted = true;
      i = close + 1;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    } else {
      // A bare field runs to the next comma with trailing blanks trimmed; leading blanks were
      // skipped above, so " 12 ," gives "12".
      const std::size_t comma = line.find(',', i);
      const std::size_t end = comma == std::string::npos ? line.size() : comma;
      f.text = line.substr(i, end - i);
      while (!f.text.empty() && (f.text.back() == ' ' || f.text.back() == '\t')) f.text.pop_back();
      i = end;
    }
    fields.push_back(std::move(f));
    // The loop stops only when a field reaches the line's end, so an empty line yields one empty
    // field and "1,2," yields three fields, the last empty.
    if (i >= line.size()) break;
    if (line[i] != ',') Bad(lineNo, "区切りのカンマがありません");
    ++i;
  }
  return fields;
}

std::int32_t ParseInt(const Field& field, std::size_t lineNo, const char* what) {
  std::int32_t value = 0;
  const char* first = field.text.data();
  const char* last = first + field.text.size();
  // from_chars accepts a leading minus but not a plus, so one leading plus is stepped over first:
  // "+5" gives 5.
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // The whole text must be the number: "12a" stops ptr short of last and is refused, as are a
  // value out of int32 range (ec set), an empty field and a quoted number.
  if (field.quoted || field.text.empty() || ec != std::errc() || ptr != last)
    Bad(lineNo, std::string(what) + "が整数ではありません（" + field.text + "）");
  return value;
}

std::string ParseText(const Field& field, std::size_t lineNo, const char* what) {
  // The quotes themselves were already removed by SplitFields; only the fact that they were there
  // is checked.
  if (!field.quoted) Bad(lineNo, std::string(what) + "が引用符で囲まれていません");
  return field.text;
}

// Hands out the split lines in order; next_ is both the read position and the 0-based line number
// used in error messages.
class LineReader {
 public:
  explicit LineReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  bool AtEnd() const { return next_ >= lines_.size(); }
  std::size_t LineNo() const { return next_; }
  const std::string& Take(const char* what) {
    // Running out of lines is a parse error naming the part that was expected, reported one line
    // past the last.
    if (AtEnd()) Bad(next_, std::string(what) + "がありません（ファイルが途中で終わっています）");
    return lines_[next_++];
  }
  std::vector<Field> TakeFields(const char* what, std::size_t count) {
    // The line number is taken before Take advances, so errors about this line's fields name it
    // rather than the next one.
    const std::size_t lineNo = next_;
    auto fields = SplitFields(Take(what), lineNo);
    if (fields.size() != count)
      Bad(lineNo, std::string(what) + "の項目数が" + std::to_string(count) + "ではありません");
    return fields;
  }
  std::int32_t TakeCount(const char* what) {
    const std::size_t lineNo = next_;
    auto fields = TakeFields(what, 1);
    const std::int32_t n = ParseInt(fields[0], lineNo, what);
    if (n < 0) Bad(lineNo, std::string(what) + "が負です");
    // Each counted item needs at least one line, so a count above the unread lines can never be
    // met; refusing it here reports the count's own line instead of failing later at the end of
    // the file.
    if (static_cast<std::size_t>(n) > lines_.size() - next_)
      Bad(lineNo, std::string(what) + "がファイルの行数を超えています");
    return n;
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// Applies validated contents as the loader or the menu reader does. Only the
// mode presses differ between the two, so they are passed in.
void ApplyContents(Model& model, const ConditionFileContents& c, bool loadInProgress, bool resetConfirmed,
                   std::optional<Notice>& notice) {
  // The time boxes come first: each choice rebuilds the wind table from the direction and speed
  // boxes up to the end minute, giving the table the size the wind rows below are written into.
  ChooseUnitTime(model, c.UnitTimeText);
  ChooseEndTime(model, c.EndTimeText);

  const auto n = static_cast<std::int32_t>(c.FireStarts.size());
  // File row k-1 goes to slot k, so fire starts occupy indices 1..n, and each start's block is
  // marked C2; these writes rely on the block numbers having passed ValidateConditionFile.
  common::SizeTable(model.FireStarts, static_cast<std::size_t>(n));
  for (std::int32_t k = 1; k <= n; ++k) {
    model.FireStarts[static_cast<std::size_t>(k)] = c.FireStarts[static_cast<std::size_t>(k - 1)];
    model.BlockClass[static_cast<std::size_t>(c.FireStarts[static_cast<std::size_t>(k - 1)].BlockNo)] = "C2";
  }

  // An empty list leaves the model's heat points as they were.
  if (!c.HeatCells.empty()) {
    // A file made for a larger district may name cells beyond this mesh. Every
    // row is kept in its place, so that the conditions are written back as
    // they were read; the computations and the drawing pass over such a cell.
    common::SizeTable(model.HeatPoints, 0);
    for (const common::Cell& cell : c.HeatCells) {
      HeatDistancePoint p;
      p.MeshI = cell.I;
      p.MeshJ = cell.J;
      model.HeatPoints.push_back(p);
    }
  }

  WindTable& table = model.WindTable;
  for (std::size_t r = 0; r < c.WindRows.size(); ++r) {
    const WindRow& row = c.WindRows[r];
    // The first row always lands on minute 0; later rows land on their own minute, which
    // validation keeps within 0 and the end minute, the table's last index. When two rows name the
    // same minute the later one wins.
    const std::size_t minute = r == 0 ? 0 : static_cast<std::size_t>(row.Minute);
    table[minute] = WindCondition{row.Direction, row.Speed, kTrue};
  }
  // Each unset minute copies the one before it, so with rows at 0 (speed 3) and 30 (speed 5),
  // minutes 1..29 carry speed 3 and 31 onwards speed 5, none of them set.
  for (std::size_t m = 1; m < table.size(); ++m)
    if (table[m].IsSet != kTrue) table[m] = WindCondition{table[m - 1].Direction, table[m - 1].Speed, kFalse};

  // The press turns the mode on when it is off; with the mode already on it would reset the table
  // and the fire starts, so it happens only when resetConfirmed, and otherwise no notice is
  // returned.
  if (!model.TimeVaryingMode || resetConfirmed) notice = PressTimeVaryingBox(model, loadInProgress);

  // items counts the change points plus the closing new-item entry, so items-2 is the last change
  // point and items-1 the new entry. The closing choice of minute 0 leaves the change-time box at
  // 0 and, when the selection moves, loads minute 0's wind into the direction and speed boxes.
  const auto items = static_cast<std::int32_t>(ConditionListItems(model).size());
  if (items >= 2) ChooseConditionItem(model, items - 2);
  if (model.ChangeTimeBox != static_cast<std::int32_t>(table.size()) - 1) ChooseConditionItem(model, items - 1);
  ChooseChangeTime(model, 0);
}

// Reading never touches the model, so the closing statement that the conditions are unchanged
// holds for every refusal.
Notice BadFileNotice(const fs::path& path, const std::string& reason) {
  return Notice{"シミュレーション条件ファイルを読み込めません！\r\nファイルパス:\r\n" + platform::PathText(path) +
                    "\r\n" + platform::Sentence(reason) + "\r\n\r\n条件は変更されていません。",
                "注意！", NoticeIcon::Exclamation};
}

}  // namespace

fs::path ConditionFilePathOf(const Model& model, int kind) {
  // Any kind other than 2 gives the main condition file name.
  return model.StateFolder / std::string(kind == 2 ? kRepeatConditionFileName : kConditionFileName);
}

std::string FormatConditionFile(const Model& model) {
  // Sections follow the fixed order the parser expects: header and time texts, a blank line, the
  // fire-start count with its heading and rows, a blank line, the heat-point count likewise, a
  // blank line, then the wind heading and one row per change point.
  std::string out;
  out += "\"単位時間(分)\",\"終了時間(時間)\"";
  out += kCrLf;
  out += Quoted(UnitTimeText(model.UnitTimeBox)) + "," + Quoted(EndTimeText(model.EndTimeBox)) + kCrLf;
  out += kCrLf;
  out += "\"出火点数\"";
  out += kCrLf;
  const std::int32_t n = model.FireStartCount();
  // Counts and numbers are bare and text values quoted, matching ParseInt and ParseText; the row
  // headings are written only when a count is above zero, as the parser expects.
  out += std::to_string(n) + kCrLf;
  if (n > 0) {
    out +=
        "\"出火時間(分)\",\"出火点ブロック番号\",\"元のブロック属性\",\"出火点番号I(→方向)\",\"出火点番号J(↓方向)\","
        "\"元のメッシュ属性\"";
    out += kCrLf;
    for (std::int32_t k = 1; k <= n; ++k) {
      const FireStart& f = model.FireStarts.at(static_cast<std::size_t>(k));
      out += std::to_string(f.IgnitionMinute) + "," + std::to_string(f.BlockNo) + "," + Quoted(f.OrigBlockClass) + "," +
             std::to_string(f.MeshI) + "," + std::to_string(f.MeshJ) + "," + Quoted(f.OrigMeshClass) + kCrLf;
    }
  }
  out += kCrLf;
  out += "\"熱量影響距離計算地点数\"";
  out += kCrLf;
  const std::int32_t h = model.HeatPointCount();
  out += std::to_string(h) + kCrLf;
  if (h > 0) {
    out += "\"番号I(→方向)\",\"番号J(↓方向)\"";
    out += kCrLf;
    for (std::int32_t k = 1; k <= h; ++k) {
      const HeatDistancePoint& p = model.HeatPoints.at(static_cast<std::size_t>(k));
      out += std::to_string(p.MeshI) + "," + std::to_string(p.MeshJ) + kCrLf;
    }
  }
  out += kCrLf;
  out += "\"時間(分)\",\"風向\",\"風速(メートル毎秒)\"";
  out += kCrLf;
  for (std::size_t m = 0; m < model.WindTable.size(); ++m) {
    const WindCondition& w = model.WindTable[m];
    // Only set minutes are written, each with its own minute, so the copied minutes between change
    // points are rebuilt by ApplyContents on reading.
    if (w.IsSet != kTrue) continue;
    out += std::to_string(m) + "," + Quoted(std::string(WindDirectionName(w.Direction))) + "," +
           std::to_string(w.Speed) + kCrLf;
  }
  // The whole text is built as UTF-8 and converted to CP932 in one step at the end.
  return platform::Utf8ToCp932(out);
}

void WriteConditionFile(const Model& model, int kind) {
  platform::AtomicWriteFile(ConditionFilePathOf(model, kind), FormatConditionFile(model));
}

ConditionFileContents ParseConditionFile(const std::string& bytes) {
  // Decoding comes before splitting, so line breaks and commas are found in the decoded text.
  LineReader in(SplitLines(platform::Cp932ToUtf8(bytes)));
  ConditionFileContents c;
  // Headings and blank separators are taken without checking their text; only their presence
  // matters, so a changed heading still reads.
  in.Take("見出し行");
  {
    const std::size_t lineNo = in.LineNo();
    auto f = in.TakeFields("単位時間と終了時間", 2);
    c.UnitTimeText = ParseText(f[0], lineNo, "単位時間");
    c.EndTimeText = ParseText(f[1], lineNo, "終了時間");
  }
  in.Take("空行");
  in.Take("出火点数の見出し");
  const std::int32_t n = in.TakeCount("出火点数");
  // The rows' heading exists only when the count is above zero, as FormatConditionFile writes it.
  if (n > 0) in.Take("出火点の見出し");
  for (std::int32_t k = 0; k < n; ++k) {
    const std::size_t lineNo = in.LineNo();
    auto f = in.TakeFields("出火点の行", 6);
    FireStart s;
    s.IgnitionMinute = ParseInt(f[0], lineNo, "出火時間");
    s.BlockNo = ParseInt(f[1], lineNo, "出火点ブロック番号");
    s.OrigBlockClass = ParseText(f[2], lineNo, "元のブロック属性");
    s.MeshI = ParseInt(f[3], lineNo, "出火点番号I");
    s.MeshJ = ParseInt(f[4], lineNo, "出火点番号J");
    s.OrigMeshClass = ParseText(f[5], lineNo, "元のメッシュ属性");
    c.FireStarts.push_back(std::move(s));
  }
  in.Take("空行");
  in.Take("熱量影響距離計算地点数の見出し");
  const std::int32_t h = in.TakeCount("熱量影響距離計算地点数");
  if (h > 0) in.Take("熱量影響距離計算地点の見出し");
  for (std::int32_t k = 0; k < h; ++k) {
    const std::size_t lineNo = in.LineNo();
    auto f = in.TakeFields("熱量影響距離計算地点の行", 2);
    c.HeatCells.push_back(common::Cell{ParseInt(f[0], lineNo, "番号I"), ParseInt(f[1], lineNo, "番号J")});
  }
  in.Take("空行");
  in.Take("風向・風速の見出し");
  // Wind rows run to the end of the file, so nothing else may follow them.
  while (!in.AtEnd()) {
    const std::size_t lineNo = in.LineNo();
    auto f = in.TakeFields("風向・風速の行", 3);
    WindRow row;
    row.Minute = ParseInt(f[0], lineNo, "時間");
    const std::string direction = ParseText(f[1], lineNo, "風向");
    // An unknown direction name is kept rather than refused, so validation reports it in its turn;
    // a bad speed, in contrast, is refused right here.
    if (const std::optional<std::int16_t> code = WindDirectionCode(direction))
      row.Direction = *code;
    else
      row.UnknownDirection = direction;
    const std::int32_t speed = ParseInt(f[2], lineNo, "風速");
    if (speed < kMinWindSpeed || speed > kMaxWindSpeed)
      Bad(lineNo, "風速 " + std::to_string(speed) + " は選択できる値(2～15)ではありません");
    row.Speed = static_cast<std::int16_t>(speed);
    c.WindRows.push_back(std::move(row));
  }
  // A wind heading with no rows is refused, so ApplyContents always has a row for minute 0.
  if (c.WindRows.empty()) throw ConditionFileError("風向・風速の行がありません");
  return c;
}

void ValidateConditionFile(const ConditionFileContents& c, const Model& model) {
  if (!UnitMinutesOf(c.UnitTimeText))
    throw ConditionFileError("単位時間「" + c.UnitTimeText + "」は選択できる値ではありません");
  const auto last = EndMinutesOf(c.EndTimeText);
  if (!last) throw ConditionFileError("終了時間「" + c.EndTimeText + "」は選択できる値ではありません");
  for (std::size_t k = 0; k < c.FireStarts.size(); ++k) {
    const FireStart& f = c.FireStarts[k];
    const std::string which = "出火点" + std::to_string(k + 1) + ": ";
    // The block number must lie in 1..BlockCount and also index BlockClass, because ApplyContents
    // writes BlockClass at that index.
    if (f.BlockNo < 1 || f.BlockNo > model.BlockCount || static_cast<std::size_t>(f.BlockNo) >= model.BlockClass.size())
      throw ConditionFileError(which + "ブロック番号 " + std::to_string(f.BlockNo) + " がブロック数 " +
                               std::to_string(model.BlockCount) + " の範囲外です");
    // Fire-start cells must lie inside the mesh, 1-based; heat cells are not checked here at all.
    if (f.MeshI < 1 || f.MeshI > model.MeshColumns || f.MeshJ < 1 || f.MeshJ > model.MeshRows)
      throw ConditionFileError(which + "メッシュ(" + std::to_string(f.MeshI) + "," + std::to_string(f.MeshJ) +
                               ") がメッシュの範囲外です");
    // A start after the end time is kept (it never ignites): choosing a shorter
    // end time keeps the fire starts, and the saved file must read back.
    if (f.IgnitionMinute < 0)
      throw ConditionFileError(which + "出火時間 " + std::to_string(f.IgnitionMinute) + " が負です");
  }
  for (std::size_t r = 0; r < c.WindRows.size(); ++r) {
    const WindRow& row = c.WindRows[r];
    // The first row goes to minute 0 whatever minute it names.
    if (r > 0 && (row.Minute < 0 || row.Minute > *last))
      throw ConditionFileError("風向・風速: 時間 " + std::to_string(row.Minute) + " 分が0～終了時間の範囲外です");
    // The minute check comes first within each row, so a row with both faults is reported for its
    // minute.
    if (row.UnknownDirection)
      throw ConditionFileError("風向・風速: 風向「" + *row.UnknownDirection + "」は選択できる値ではありません");
  }
}

ConditionFileRead ReadConditionFileContents(const Model& model, const fs::path& path) {
  ConditionFileRead read;
  // Each of the three caught errors leaves Contents empty and sets Refusal; any other exception
  // passes through to the caller.
  try {
    ConditionFileContents contents = ParseConditionFile(platform::ReadWholeFile(path));
    ValidateConditionFile(contents, model);
    read.Contents = std::move(contents);
  } catch (const ConditionFileError& e) {
    read.Refusal = BadFileNotice(path, platform::ExceptionText(e));
  } catch (const platform::EncodingError& e) {
    // An encoding failure gets a fixed reason rather than the exception's own text.
    read.Refusal = BadFileNotice(path, "文字コードがShift_JISではありません");
  } catch (const platform::FileError& e) {
    read.Refusal = BadFileNotice(path, platform::ExceptionText(e));
  }
  return read;
}

std::optional<Notice> ApplyConditionFile(Model& model, const ConditionFileContents& contents, bool loadInProgress,
                                         bool resetConfirmed) {
  std::optional<Notice> notice;
  ApplyContents(model, contents, loadInProgress, resetConfirmed, notice);
  return notice;
}

bool ReadConditionFileForLoad(Model& model, const fs::path& path, std::optional<Notice>& refusal) {
  // refusal is written only on failure; on success it keeps whatever it held.
  ConditionFileRead read = ReadConditionFileContents(model, path);
  if (!read.Contents) {
    refusal = std::move(read.Refusal);
    return false;
  }
  // A load starts from a fresh model with the mode off: the press turns it on.
  ApplyConditionFile(model, *read.Contents, true, false);
  return true;
}

bool ConditionFileToRead(const Model& model) {
  std::error_code ec;
  // The error_code form keeps a missing or unreadable path from throwing; it just gives false.
  return !model.ConditionFilePath.empty() && fs::is_regular_file(model.ConditionFilePath, ec);
}

Notice SaveConditionFileCommand(const Model& model) {
  try {
    // Any std::exception from formatting or writing becomes a warning box naming the kind-1 path.
    WriteConditionFile(model, 1);
  } catch (const std::exception& e) {
    return Notice{"シミュレーション条件ファイルを保存できませんでした！\r\n" +
                      platform::PathText(ConditionFilePathOf(model, 1)) + "\r\n" + platform::ExceptionText(e),
                  "注意！", NoticeIcon::Exclamation};
  }
  return Notice{"データフォルダ内にシミュレーション条件ファイルを保存しました！", "確認", NoticeIcon::None};
}

std::string StripQuotes(std::string text) {
  // Each end is handled on its own: "\"a\"" and "\"a" both give "a", and a lone quote gives an
  // empty string.
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

Notice NoDataChosenNotice() {
  return Notice{
      "　実行データが選択されませんでした！　\r\n\r\n　ファイルメニュー  から読み込みたいデータフォルダ内の　\r\n"
      "　データ作成状況.csv　ファイルを指定して下さい！　",
      "注意！", NoticeIcon::Exclamation};
}

fs::path DialogFolder(const fs::path& programFolder) {
  std::error_code ec;
  const fs::path data = programFolder / "Data";
  // The error_code form turns an unreadable folder into the same empty result as a missing one.
  return fs::is_directory(data, ec) ? data : fs::path();
}

}  // namespace simulator
