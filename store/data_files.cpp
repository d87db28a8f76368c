#include "store/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/vb.h"
#include "platform/files.h"
#include "platform/text.h"

namespace store {

namespace fs = std::filesystem;
using common::DistrictTables;
using common::Table;
using common::VertexRow;

// ================================================================ errors ====

namespace {

std::string ErrorText(const fs::path& file, std::int64_t line, std::int32_t row, const std::string& column,
                      const std::string& problem) {
  std::string text = "ファイル「" + platform::PathText(file) + "」";
  if (line > 0) {
    text += " " + std::to_string(line) + "行目";
    if (row > 0) text += "（データ" + std::to_string(row) + "件目）";
  }
  if (!column.empty()) text += "、列「" + column + "」";
  text += ": " + problem;
  return text;
}

}  // namespace

DataFileError::DataFileError(fs::path file, std::string problem, std::int64_t line, std::int32_t row,
                             std::string column)
    : std::runtime_error(ErrorText(file, line, row, column, problem)),
      file_(std::move(file)),
      line_(line),
      row_(row),
      column_(std::move(column)),
      problem_(std::move(problem)) {}

// ========================================================= header cells ====

namespace {

std::vector<std::string> PolygonHeader(bool block) {
  std::vector<std::string> cells;
  if (block) cells.push_back("建物番号");
  cells.push_back("頂点数");
  for (int v = 1; v <= common::kMaxVertices; ++v) {
    cells.push_back("X" + std::to_string(v) + "座標");
    cells.push_back("Y" + std::to_string(v) + "座標");
  }
  cells.push_back("属性");
  if (block) cells.push_back("面積");
  return cells;
}

std::vector<std::string> NumberedHeader(std::vector<std::string> first, const std::string& stem, int n) {
  for (int k = 1; k <= n; ++k) first.push_back(stem + std::to_string(k));
  return first;
}

struct Headers {
  std::vector<std::string> cells[14];
  std::string bytes[14];  // CP932 header row with its CR LF
};

const Headers& AllHeaders() {
  static const Headers headers = [] {
    Headers h;
    h.cells[0] = {"データ名", "状態名", "画像タイプ", "終了Form番号", "最大Form番号", "1メートルピクセル数"};
    h.cells[1] = {"メッシュ列数(→方向)", "メッシュ行数(↓方向)", "メッシュ幅"};
    h.cells[2] = PolygonHeader(false);
    h.cells[3] = PolygonHeader(true);
    h.cells[4] = {"属性", "建蔽率", "A:裸木造率", "B:防火木造率", "C:耐火造率", "A+B+C=1 or 0"};
    h.cells[5] = NumberedHeader({"データ作成時のチェック用変数"}, "メッシュ上のブロック番号", common::kCellBlockSlots);
    h.cells[6] = NumberedHeader({"グループ番号", "データ作成時のチェック用変数"}, "建物炎上表示に影響するブロック番号",
                                common::kBlockLinkSlots);
    h.cells[7] = PolygonHeader(false);
    h.cells[8] = {"植樹番号",           "防護メッシュK", "防護メッシュL", "火元メッシュI", "火元メッシュJ",
                  "防護建物までの距離", "植樹高さ",      "植樹幅",        "遮蔽率"};
    h.cells[11] = {"X座標", "Y座標", "領域外接続", "避難接続"};
    h.cells[12] = {"始点交差点番号", "終点交差点番号"};
    h.cells[13] = {"建物番号", "X座標", "Y座標", "接続道路番号", "接続交差点番号"};
    for (int code = 0; code < 14; ++code) {
      if (h.cells[code].empty()) continue;
      std::string line;
      for (std::size_t c = 0; c < h.cells[code].size(); ++c) {
        if (c > 0) line += ',';
        line += '"' + h.cells[code][c] + '"';
      }
      h.bytes[code] = platform::Utf8ToCp932(line) + "\r\n";
    }
    return h;
  }();
  return headers;
}

}  // namespace

const std::vector<std::string>& HeaderCells(int code) {
  static const std::vector<std::string> none;
  if (code < 0 || code >= 14) return none;
  return AllHeaders().cells[code];
}

bool IsDataFileCode(int code) { return (code >= 0 && code <= 8) || (code >= 11 && code <= 13); }

// ============================================================ number form ====

std::string FormatDouble(double value) {
  if (!std::isfinite(value)) return "0";  // never written: the writers refuse such values first
  if (value == 0) return "0";
  // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]XX
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e = sci.find('e');
  std::string digits;
  digits += sci[0];
  digits += sci.substr(2, e - 2);
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (negative) out += '-';
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    int a = std::abs(exponent);
    if (a < 10) out += '0';
    out += std::to_string(a);
  } else if (exponent >= 0) {
    std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole);
      out += '.';
      out += digits.substr(whole);
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

namespace {

// Parses the number form the readers accept: optional sign, digits, a period,
// an exponent, with or without a leading zero. Nothing else (no blanks, no
// "inf" or "nan", no hex).
bool ParseNumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return false;
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (res.ptr != text.data() + text.size()) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // Too small for a double: it reads as 0. Too large: refused.
    std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos || e + 1 >= text.size() || text[e + 1] != '-') return false;
    v = 0;
  } else if (res.ec != std::errc()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

// Three decimals as formatting with "0.000" and reading the text back.
double RoundShare(double x) {
  // n / 1000 with n whole is the double nearest to the decimal n/1000, the
  // value reading the text back gives. Below 1E+08 the product x * 1000 lies
  // within 1E-06 of the 15-digit decimal that "0.000" rounds, so away from a
  // half it rounds to the same n; near a half, or for larger values, the
  // decimal text decides.
  const double scaled = x * 1000;
  if (std::fabs(scaled) < 1e8) {
    const double n = std::round(scaled);
    if (std::fabs(std::fabs(scaled - n) - 0.5) > 1e-6) return n / 1000 + 0.0;
  }
  return common::RoundVia000(x);
}

std::string IntText(std::int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Byte offsets of the characters (code points) of UTF-8 text: every byte that
// does not continue a character starts one.
std::vector<std::size_t> CharStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

std::size_t CharCount(std::string_view text) { return CharStarts(text).size(); }

}  // namespace

// ================================================================= paths ====

bool IsSafeFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return platform::RoundTripsCp932(name);
}

bool IsSafeImageType(std::string_view imageType) {
  for (unsigned char c : imageType) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return platform::RoundTripsCp932(imageType);
}

fs::path DataNameFolderPath(const fs::path& baseFolder, std::string_view dataName) {
  return fs::path(platform::PathText(baseFolder) + "/" + std::string(dataName));
}

fs::path StateFolderPath(const fs::path& baseFolder, std::string_view dataName, std::string_view stateName) {
  return fs::path(platform::PathText(baseFolder) + "/" + std::string(dataName) + "/" + std::string(stateName));
}

fs::path DataFilePath(const fs::path& stateFolder, int code) {
  if (!IsDataFileCode(code)) return {};
  std::string_view name = common::DataFileName(code);
  return fs::path(platform::PathText(stateFolder) + "/" + std::string(name));
}

StatusFolders DeriveFolders(const fs::path& statusFilePath, std::string_view dataName, std::string_view stateName) {
  std::string path = platform::PathText(statusFilePath);
  std::vector<std::size_t> starts = CharStarts(path);
  const std::int64_t fileChars = 1 + static_cast<std::int64_t>(CharCount(common::kStatusFileName));  // 12
  std::int64_t n = static_cast<std::int64_t>(starts.size()) - fileChars -
                   (static_cast<std::int64_t>(CharCount(stateName)) + 1) -
                   (static_cast<std::int64_t>(CharCount(dataName)) + 1);
  if (n < 0) {
    throw DataFileError(statusFilePath, "パスが短すぎて、データ名「" + std::string(dataName) + "」と状態名「" +
                                            std::string(stateName) + "」のフォルダを含められません");
  }
  auto prefix = [&](std::int64_t chars) {
    std::size_t bytes =
        chars >= static_cast<std::int64_t>(starts.size()) ? path.size() : starts[static_cast<std::size_t>(chars)];
    return path.substr(0, bytes);
  };
  std::string base = prefix(n);
  if (!base.empty() && base.back() == '/') base = prefix(n - 1);
  StatusFolders folders;
  folders.BaseFolder = fs::path(base);
  folders.StateFolder = StateFolderPath(folders.BaseFolder, dataName, stateName);
  return folders;
}

std::optional<fs::path> FindPicture(const fs::path& baseFolder, std::string_view dataName, const fs::path& stateFolder,
                                    std::string_view stem, std::string_view imageType, PictureOrder order) {
  std::string file = std::string(stem) + std::string(imageType);
  fs::path inDataName = fs::path(platform::PathText(DataNameFolderPath(baseFolder, dataName)) + "/" + file);
  fs::path inState = fs::path(platform::PathText(stateFolder) + "/" + file);
  const fs::path& first = order == PictureOrder::DataNameFolderFirst ? inDataName : inState;
  const fs::path& second = order == PictureOrder::DataNameFolderFirst ? inState : inDataName;
  std::error_code ec;
  if (fs::is_regular_file(first, ec)) return first;
  if (fs::is_regular_file(second, ec)) return second;
  return std::nullopt;
}

// ============================================================ file access ====

namespace {

// An open file descriptor, closed with the object.
class OpenFile {
 public:
  explicit OpenFile(const fs::path& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      const int err = errno;
      if (err == ENOENT) throw DataFileError(path, "ファイルが見つかりません");
      throw DataFileError(path, std::string("ファイルを開けません（") + std::strerror(err) + "）");
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      throw DataFileError(path, "通常のファイルではありません");
    }
    size_ = static_cast<std::size_t>(st.st_size);
  }
  ~OpenFile() { ::close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  std::size_t Size() const { return size_; }

  // Reads up to `n` bytes; 0 at the end of the file.
  std::size_t Read(char* buffer, std::size_t n) {
    while (true) {
      const ssize_t got = ::read(fd_, buffer, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      throw DataFileError(path_, std::string("ファイルを読み込めません（") + std::strerror(errno) + "）");
    }
  }

 private:
  const fs::path& path_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

// The whole contents of a file, in a buffer sized from the file (not zero-filled).
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

FileBytes ReadFileBytes(const fs::path& path) {
  OpenFile file(path);
  FileBytes bytes;
  std::size_t capacity = file.Size() + 1;  // one spare byte shows the end of the file
  bytes.data.reset(new char[capacity]);
  while (true) {
    const std::size_t got = file.Read(bytes.data.get() + bytes.size, capacity - bytes.size);
    if (got == 0) break;
    bytes.size += got;
    if (bytes.size == capacity) {  // the file grew while it was read
      capacity *= 2;
      std::unique_ptr<char[]> bigger(new char[capacity]);
      std::memcpy(bigger.get(), bytes.data.get(), bytes.size);
      bytes.data = std::move(bigger);
    }
  }
  return bytes;
}

void CommitFile(const fs::path& path, const std::string& bytes) {
  try {
    platform::AtomicWriteFile(path, bytes);
  } catch (const platform::FileError& e) {
    throw DataFileError(path, std::string("ファイルを書き込めません（") + e.what() + "）。元のファイルはそのままです");
  }
}

}  // namespace

std::int32_t DataRowCount(const fs::path& path) {
  OpenFile file(path);
  char buffer[1 << 16];
  std::int64_t breaks = 0;
  std::int64_t total = 0;
  char last = 0;
  bool pendingCr = false;  // a CR ended the previous chunk; a LF right after it is the same break
  while (const std::size_t got = file.Read(buffer, sizeof buffer)) {
    for (std::size_t k = 0; k < got; ++k) {
      const char c = buffer[k];
      if (c == '\n') {
        if (!pendingCr) ++breaks;
        pendingCr = false;
      } else if (c == '\r') {
        ++breaks;
        pendingCr = true;
      } else {
        pendingCr = false;
      }
    }
    total += static_cast<std::int64_t>(got);
    last = buffer[got - 1];
  }
  if (total == 0) throw DataFileError(path, "ファイルが空です（見出し行がありません）");
  std::int64_t lines = breaks + 1;
  if (last != '\n' && last != '\r') ++lines;  // an unterminated last line is a row of its own
  const std::int64_t rows = lines - 2;
  if (rows > std::numeric_limits<std::int32_t>::max()) throw DataFileError(path, "行が多すぎます");
  return static_cast<std::int32_t>(rows);
}

// ================================================================ reader ====

namespace {

// The stream of fields of a data file (raw CP932 bytes; the separators comma,
// double quote, CR and LF never occur inside a CP932 character, so fields are
// found on the bytes and only text fields and the header are decoded).
class Reader {
 public:
  Reader(fs::path file, int code) : file_(std::move(file)), code_(code) {
    data_ = ReadFileBytes(file_);
    if (data_.size == 0) throw DataFileError(file_, "ファイルが空です（見出し行がありません）");
    p_ = data_.data.get();
    end_ = p_ + data_.size;
  }

  const fs::path& File() const { return file_; }
  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }

  // The first line, decoded (and so checked), without its line end.
  std::string HeaderLine() {
    const char* start = p_;
    while (p_ < end_ && *p_ != '\r' && *p_ != '\n') ++p_;
    std::string_view raw(start, static_cast<std::size_t>(p_ - start));
    EndLine();
    try {
      return platform::Cp932ToUtf8(raw);
    } catch (const platform::EncodingError&) {
      throw DataFileError(file_, "見出し行に Shift_JIS として読めない文字があります", 1);
    }
  }

  void BeginRow(std::int32_t row) {
    row_ = row;
    column_ = 0;
  }

  // The next field's raw bytes (without quotes).
  std::string_view Next(bool* quoted = nullptr) {
    ++column_;
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
    fieldLine_ = line_;
    if (p_ >= end_) {
      Fail("ファイルが途中で終わっています（データが " + std::to_string(expectedRows_) + " 件あるはずです）");
    }
    std::string_view value;
    if (*p_ == '"') {
      const char* start = ++p_;
      while (p_ < end_ && *p_ != '"') {
        if (*p_ == '\r' || *p_ == '\n') Fail("引用符が閉じないまま行が終わっています");
        ++p_;
      }
      if (p_ >= end_) Fail("引用符が閉じていません");
      value = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
      if (p_ < end_ && *p_ != ',' && *p_ != '\r' && *p_ != '\n') Fail("引用符で囲まれた値の後に余分な文字があります");
      if (quoted) *quoted = true;
    } else {
      const char* start = p_;
      while (p_ < end_ && *p_ != ',' && *p_ != '\r' && *p_ != '\n') ++p_;
      const char* stop = p_;
      while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
      value = std::string_view(start, static_cast<std::size_t>(stop - start));
      if (quoted) *quoted = false;
    }
    if (p_ < end_) {
      if (*p_ == ',')
        ++p_;
      else
        EndLine();
    }
    return value;
  }

  std::int64_t Whole(std::int64_t lo, std::int64_t hi) {
    std::string_view v = Next();
    std::int64_t result = 0;
    bool fast = !v.empty() && v.size() <= 18;
    std::size_t i = (fast && v[0] == '-') ? 1 : 0;
    if (i == v.size()) fast = false;
    for (std::size_t k = i; fast && k < v.size(); ++k) {
      if (v[k] < '0' || v[k] > '9') fast = false;
      result = result * 10 + (v[k] - '0');
    }
    if (fast) {
      if (i == 1) result = -result;
    } else {
      double d = 0;
      if (!ParseNumber(v, d)) BadNumber(v);
      d = common::RoundHalfEven(d);  // the old runtime's conversion of a fraction
      if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi))) OutOfRange(v, lo, hi);
      result = static_cast<std::int64_t>(d);
    }
    if (result < lo || result > hi) OutOfRange(v, lo, hi);
    return result;
  }
  std::int32_t Int32(std::int64_t lo = std::numeric_limits<std::int32_t>::min(),
                     std::int64_t hi = std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(Whole(lo, hi));
  }
  std::int16_t Int16(std::int64_t lo = std::numeric_limits<std::int16_t>::min(),
                     std::int64_t hi = std::numeric_limits<std::int16_t>::max()) {
    return static_cast<std::int16_t>(Whole(lo, hi));
  }

  double Double() {
    std::string_view v = Next();
    double d = 0;
    if (v.size() == 1 && v[0] >= '0' && v[0] <= '9') return v[0] - '0';
    if (!ParseNumber(v, d)) BadNumber(v);
    return d;
  }

  std::int16_t Bool() {
    std::string_view v = Next();
    auto is = [&](std::string_view word) {
      if (v.size() != word.size()) return false;
      for (std::size_t k = 0; k < v.size(); ++k) {
        char c = v[k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[k]) return false;
      }
      return true;
    };
    if (is("#TRUE#") || is("TRUE")) return -1;
    if (is("#FALSE#") || is("FALSE")) return 0;
    Fail("真偽値（#TRUE#、#FALSE#、True、False）ではありません: 「" + Printable(v) + "」");
  }

  std::string Text() {
    std::string_view v = Next();
    bool ascii = true;
    for (unsigned char c : v) {
      if (c >= 0x80) {
        ascii = false;
        break;
      }
    }
    if (ascii) return std::string(v);
    auto it = decoded_.find(std::string(v));
    if (it != decoded_.end()) return it->second;
    try {
      std::string text = platform::Cp932ToUtf8(v);
      decoded_.emplace(std::string(v), text);
      return text;
    } catch (const platform::EncodingError&) {
      Fail("Shift_JIS として読めない文字があります");
    }
  }

  // After the counted rows only blanks and line ends may follow.
  void ExpectEnd() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) {
      if (*p_ == '\r' || *p_ == '\n')
        EndLine();
      else
        ++p_;
    }
    if (p_ < end_) {
      throw DataFileError(file_,
                          "データ行が件数（" + std::to_string(expectedRows_) + " 件）より多くあります。" +
                              "ファイルと他のデータが食い違っています",
                          line_);
    }
  }

  void SetExpectedRows(std::int64_t rows) { expectedRows_ = rows; }

  [[noreturn]] void Fail(const std::string& problem) {
    const auto& cells = HeaderCells(code_);
    std::string column;
    if (column_ >= 1 && static_cast<std::size_t>(column_) <= cells.size()) column = cells[column_ - 1];
    throw DataFileError(file_, problem, fieldLine_, row_, column);
  }

  [[noreturn]] void FailRange(const std::string& problem, int column) {
    column_ = column;
    Fail(problem);
  }

  int Column() const { return column_; }

 private:
  void EndLine() {
    if (p_ < end_ && *p_ == '\r') {
      ++p_;
      if (p_ < end_ && *p_ == '\n') ++p_;
      ++line_;
    } else if (p_ < end_ && *p_ == '\n') {
      ++p_;
      ++line_;
    }
  }

  static std::string Printable(std::string_view v) {
    std::string out;
    for (unsigned char c : v.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    if (v.size() > 40) out += "…";
    return out;
  }

  [[noreturn]] void BadNumber(std::string_view v) {
    if (v.empty()) Fail("値がありません（空の欄）");
    Fail("数値として読めません: 「" + Printable(v) + "」");
  }
  [[noreturn]] void OutOfRange(std::string_view v, std::int64_t lo, std::int64_t hi) {
    Fail("値 " + Printable(v) + " は範囲外です（" + IntText(lo) + "〜" + IntText(hi) + "）");
  }

  fs::path file_;
  int code_;
  FileBytes data_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::int64_t line_ = 1;
  std::int64_t fieldLine_ = 1;
  std::int32_t row_ = 0;
  int column_ = 0;
  std::int64_t expectedRows_ = 0;
  std::unordered_map<std::string, std::string> decoded_;
};

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Upper bound for a reference: the count when the referenced table is loaded
// (above 0), else any positive number.
std::int64_t Limit(std::int32_t count) { return count > 0 ? count : kInt32Max; }

// True when a mesh has more cells than a 32-bit count, or so many columns or
// rows that the cell tables, sized with a column 0 and a row 0, could not count
// them in 32 bits.
bool MeshTooLarge(std::int64_t columns, std::int64_t rows) {
  return columns >= kInt32Max || rows >= kInt32Max || columns * rows > kInt32Max;
}

// Before tables are allocated for `rows` rows: every row of `fields` fields
// needs at least fields - 1 bytes, so a count the file cannot hold is refused
// without allocating for it.
void CheckRoom(Reader& r, std::int64_t rows, int fields) {
  if (rows < 0) throw DataFileError(r.File(), "件数 " + IntText(rows) + " は負の数です");
  r.SetExpectedRows(rows);
  std::int64_t need = rows * (fields - 1);
  if (need > static_cast<std::int64_t>(r.Remaining())) {
    throw DataFileError(r.File(),
                        "ファイルが短すぎます: データが " + IntText(rows) + " 件あるはずですが、入りきりません");
  }
}

// Sizes a fresh table for `count` records, value-initialised.
template <class T>
void Fresh(Table<T>& table, std::size_t count) {
  table.clear();
  table.resize(count + 1);
}

struct PolygonTables {
  Table<std::int32_t> vertexCount;
  Table<VertexRow> x, y;
  Table<std::string> cls;
  void Size(std::int32_t count) {
    Fresh(vertexCount, static_cast<std::size_t>(count));
    Fresh(x, static_cast<std::size_t>(count));
    Fresh(y, static_cast<std::size_t>(count));
    Fresh(cls, static_cast<std::size_t>(count));
  }
};

void ReadVertices(Reader& r, PolygonTables& t, std::int32_t k) {
  VertexRow& x = t.x[static_cast<std::size_t>(k)];
  VertexRow& y = t.y[static_cast<std::size_t>(k)];
  for (int v = 1; v <= common::kMaxVertices; ++v) {
    x[static_cast<std::size_t>(v)] = r.Double();
    y[static_cast<std::size_t>(v)] = r.Double();
  }
}

PolygonTables ReadPolygons(const fs::path& file, int code, std::int32_t count) {
  Reader r(file, code);
  r.HeaderLine();
  CheckRoom(r, count, 52);
  PolygonTables t;
  t.Size(count);
  for (std::int32_t k = 1; k <= count; ++k) {
    r.BeginRow(k);
    t.vertexCount[static_cast<std::size_t>(k)] = r.Int32(0, common::kMaxVertices);
    ReadVertices(r, t, k);
    t.cls[static_cast<std::size_t>(k)] = r.Text();
  }
  r.ExpectEnd();
  return t;
}

void ReadMeshLayout(const fs::path& file, DistrictTables& t) {
  Reader r(file, 1);
  r.HeaderLine();
  r.SetExpectedRows(1);
  r.BeginRow(1);
  // A mesh has at least one cell: a layout of no columns or no rows would size
  // cell tables from the other count alone.
  std::int32_t columns = r.Int32(1, kInt32Max);
  std::int32_t rows = r.Int32(1, kInt32Max);
  std::int32_t width = r.Int32(1, kInt32Max);
  if (MeshTooLarge(columns, rows)) {
    r.FailRange("メッシュ数 " + IntText(columns) + " × " + IntText(rows) + " が大きすぎます", 2);
  }
  r.ExpectEnd();
  t.MeshColumns = columns;
  t.MeshRows = rows;
  t.MeshWidth = width;
}

void CheckMesh(const fs::path& file, const DistrictTables& t) {
  if (t.MeshColumns < 0 || t.MeshRows < 0 || (t.MeshColumns == 0) != (t.MeshRows == 0) ||
      MeshTooLarge(t.MeshColumns, t.MeshRows)) {
    throw DataFileError(file,
                        "メッシュ数 " + IntText(t.MeshColumns) + " × " + IntText(t.MeshRows) + " が正しくありません");
  }
}

void ReadBuildings(const fs::path& file, DistrictTables& t) {
  PolygonTables p = ReadPolygons(file, 2, t.BuildingCount);
  t.BuildingVertexCount = std::move(p.vertexCount);
  t.BuildingX = std::move(p.x);
  t.BuildingY = std::move(p.y);
  t.BuildingClass = std::move(p.cls);
}

void ReadTrees(const fs::path& file, DistrictTables& t) {
  PolygonTables p = ReadPolygons(file, 7, t.TreeCount);
  t.TreeVertexCount = std::move(p.vertexCount);
  t.TreeX = std::move(p.x);
  t.TreeY = std::move(p.y);
  t.TreeClass = std::move(p.cls);
}

void ReadBlocks(const fs::path& file, DistrictTables& t) {
  Reader r(file, 3);
  r.HeaderLine();
  const std::int32_t count = t.BlockCount;
  CheckRoom(r, count, 54);
  Table<std::int32_t> building;
  Fresh(building, static_cast<std::size_t>(count));
  Table<std::int32_t> area;
  Fresh(area, static_cast<std::size_t>(count));
  PolygonTables p;
  p.Size(count);
  const std::int64_t buildings = Limit(t.BuildingCount);
  for (std::int32_t k = 1; k <= count; ++k) {
    r.BeginRow(k);
    building[static_cast<std::size_t>(k)] = r.Int32(1, buildings);
    p.vertexCount[static_cast<std::size_t>(k)] = r.Int32(0, common::kMaxVertices);
    ReadVertices(r, p, k);
    p.cls[static_cast<std::size_t>(k)] = r.Text();
    area[static_cast<std::size_t>(k)] = r.Int32();
  }
  r.ExpectEnd();
  t.BlockBuildingNo = std::move(building);
  t.BlockVertexCount = std::move(p.vertexCount);
  t.BlockX = std::move(p.x);
  t.BlockY = std::move(p.y);
  t.BlockClass = std::move(p.cls);
  t.BlockArea = std::move(area);
}

void ReadMeshProperties(const fs::path& file, DistrictTables& t, const FormatOptions& options) {
  CheckMesh(file, t);
  Reader r(file, 4);
  r.HeaderLine();
  const int columns = t.MeshColumns, rows = t.MeshRows;
  CheckRoom(r, static_cast<std::int64_t>(columns) * rows, 5);
  common::CellGrid<std::string> cls(columns, rows);
  common::CellGrid<double> coverage(columns, rows), a(columns, rows), b(columns, rows), c(columns, rows);
  std::int32_t row = 0;
  for (int i = 1; i <= columns; ++i) {
    for (int j = 1; j <= rows; ++j) {
      r.BeginRow(++row);
      cls(i, j) = r.Text();
      coverage(i, j) = r.Double();
      double ra = r.Double(), rb = r.Double(), rc = r.Double();
      if (options.roundSharesOnRead) {
        ra = RoundShare(ra);
        rb = RoundShare(rb);
        rc = RoundShare(rc);
      }
      a(i, j) = ra;
      b(i, j) = rb;
      c(i, j) = rc;
    }
  }
  r.ExpectEnd();
  t.MeshClass = std::move(cls);
  t.MeshCoverage = std::move(coverage);
  t.MeshRateA = std::move(a);
  t.MeshRateB = std::move(b);
  t.MeshRateC = std::move(c);
}

void ReadMeshBlocks(const fs::path& file, DistrictTables& t) {
  CheckMesh(file, t);
  Reader r(file, 5);
  r.HeaderLine();
  const std::int64_t cells = static_cast<std::int64_t>(t.MeshColumns) * t.MeshRows;
  CheckRoom(r, cells, 11);
  Table<common::CellBlockSlots> slots;
  Fresh(slots, static_cast<std::size_t>(cells));
  const std::int64_t blocks = Limit(t.BlockCount);
  for (std::int64_t cell = 1; cell <= cells; ++cell) {  // CellNo order is I outer, J inner
    r.BeginRow(static_cast<std::int32_t>(cell));
    r.Bool();  // the creation check column is set aside
    auto& s = slots[static_cast<std::size_t>(cell)];
    for (int k = 1; k <= common::kCellBlockSlots; ++k) s[static_cast<std::size_t>(k)] = r.Int32(0, blocks);
  }
  r.ExpectEnd();
  t.MeshBlocks = std::move(slots);
}

void ReadBlockLinks(const fs::path& file, DistrictTables& t) {
  Reader r(file, 6);
  r.HeaderLine();
  const std::int32_t count = t.BlockCount;
  CheckRoom(r, count, 6);
  Table<std::int16_t> group;
  Table<std::string> check;
  Table<common::BlockLinkSlots> links;
  Fresh(group, static_cast<std::size_t>(count));
  Fresh(check, static_cast<std::size_t>(count));
  Fresh(links, static_cast<std::size_t>(count));
  for (std::int32_t k = 1; k <= count; ++k) {
    r.BeginRow(k);
    group[static_cast<std::size_t>(k)] = r.Int16();
    check[static_cast<std::size_t>(k)] = r.Text();
    auto& s = links[static_cast<std::size_t>(k)];
    for (int n = 1; n <= common::kBlockLinkSlots; ++n) s[static_cast<std::size_t>(n)] = r.Int32(0, count);
  }
  r.ExpectEnd();
  t.BlockGroupNo = std::move(group);
  t.BlockLinkCheck = std::move(check);
  t.BlockLinks = std::move(links);
}

bool IsOldTreePositionHeader(std::string_view header) {
  static constexpr std::string_view kTail = "\"植樹幅\"";
  return header.size() >= kTail.size() && header.substr(header.size() - kTail.size()) == kTail;
}

void ReadTreePositions(const fs::path& file, DistrictTables& t) {
  Reader r(file, 8);
  const bool old = IsOldTreePositionHeader(r.HeaderLine());
  const std::int32_t count = t.TreePositionCount;
  CheckRoom(r, count, old ? 8 : 9);
  const std::size_t n = static_cast<std::size_t>(count);
  Table<std::int32_t> tree, k, l, i, j;
  Table<double> distance, height, width;
  Table<std::int16_t> rate;
  for (auto* table : {&tree, &k, &l, &i, &j}) Fresh(*table, n);
  for (auto* table : {&distance, &height, &width}) Fresh(*table, n);
  Fresh(rate, n);
  const std::int64_t trees = Limit(t.TreeCount);
  const std::int64_t columns = Limit(t.MeshColumns), rows = Limit(t.MeshRows);
  for (std::int32_t row = 1; row <= count; ++row) {
    const std::size_t x = static_cast<std::size_t>(row);
    r.BeginRow(row);
    tree[x] = r.Int32(1, trees);
    k[x] = r.Int32(1, columns);
    l[x] = r.Int32(1, rows);
    i[x] = r.Int32(1, columns);
    j[x] = r.Int32(1, rows);
    distance[x] = r.Double();
    height[x] = r.Double();
    width[x] = r.Double();
    rate[x] = old ? std::int16_t{100} : r.Int16();
  }
  r.ExpectEnd();
  t.TreePosTreeNo = std::move(tree);
  t.TreePosK = std::move(k);
  t.TreePosL = std::move(l);
  t.TreePosI = std::move(i);
  t.TreePosJ = std::move(j);
  t.TreePosDistance = std::move(distance);
  t.TreePosHeight = std::move(height);
  t.TreePosWidth = std::move(width);
  t.TreePosShieldRate = std::move(rate);
}

}  // namespace

// =========================================================== status file ====

common::DataStatus ReadStatusFile(const fs::path& statusFilePath) {
  Reader r(statusFilePath, 0);
  r.HeaderLine();
  r.SetExpectedRows(1);
  r.BeginRow(1);
  common::DataStatus s;
  s.DataName = r.Text();
  if (!IsSafeFolderName(s.DataName)) {
    r.Fail("データ名「" + s.DataName +
           "」はフォルダ名として使えません（空、「.」「..」、区切り文字や制御文字を含む名前）");
  }
  s.StateName = r.Text();
  if (!IsSafeFolderName(s.StateName)) {
    r.Fail("状態名「" + s.StateName +
           "」はフォルダ名として使えません（空、「.」「..」、区切り文字や制御文字を含む名前）");
  }
  s.ImageType = r.Text();
  if (!IsSafeImageType(s.ImageType)) r.Fail("画像タイプに区切り文字や制御文字が含まれています");
  s.CurrentStep = r.Int16();
  s.FurthestStep = r.Int16();
  s.PixelsPerMetre = r.Int16(0);
  r.ExpectEnd();
  return s;
}

// ================================================================ writer ====

namespace {

// Builds a whole file as CP932 bytes, field by field.
class Writer {
 public:
  Writer(fs::path file, int code) : file_(std::move(file)), code_(code) { out_ = AllHeaders().bytes[code]; }

  void Reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  void BeginRow(std::int32_t row) {
    row_ = row;
    column_ = 0;
  }
  void EndRow() { out_ += "\r\n"; }

  void Int(std::int64_t v) {
    Sep();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
  }
  void Double(double v) {
    Sep();
    if (!std::isfinite(v)) Fail("数値が無限大または非数です");
    if (v == 0) {
      out_ += '0';
      return;
    }
    out_ += FormatDouble(v);
  }
  void Bool(bool v) {
    Sep();
    out_ += v ? "#TRUE#" : "#FALSE#";
  }
  void Quoted(std::string_view utf8) {
    Sep();
    out_ += '"';
    bool ascii = true;
    for (unsigned char c : utf8) {
      if (c == '"' || c == '\r' || c == '\n') Fail("文字列に引用符や改行が含まれているため書き込めません");
      if (c >= 0x80) ascii = false;
    }
    if (ascii) {
      out_ += utf8;
    } else {
      auto it = encoded_.find(std::string(utf8));
      if (it == encoded_.end()) {
        try {
          it = encoded_.emplace(std::string(utf8), platform::Utf8ToCp932(utf8)).first;
        } catch (const platform::EncodingError&) {
          Fail("文字列「" + std::string(utf8) + "」に Shift_JIS で表せない文字があります");
        }
      }
      out_ += it->second;
    }
    out_ += '"';
  }

  [[noreturn]] void Fail(const std::string& problem) {
    const auto& cells = HeaderCells(code_);
    std::string column;
    if (column_ >= 1 && static_cast<std::size_t>(column_) <= cells.size()) column = cells[column_ - 1];
    throw DataFileError(file_, problem + "。ファイルは書き換えていません", row_ + 1, row_, column);
  }
  [[noreturn]] void FailTable(const std::string& problem) {
    throw DataFileError(file_, problem + "。ファイルは書き換えていません");
  }

  void Commit() { CommitFile(file_, out_); }

 private:
  void Sep() {
    if (column_++ > 0) out_ += ',';
  }

  fs::path file_;
  int code_;
  std::string out_;
  std::int32_t row_ = 0;
  int column_ = 0;
  std::unordered_map<std::string, std::string> encoded_;
};

template <class T>
void NeedRows(Writer& w, const Table<T>& table, std::int64_t count, const char* name) {
  if (count < 0) w.FailTable(std::string("件数が負の数です（") + name + "）");
  if (count > 0 && static_cast<std::int64_t>(table.size()) < count + 1) {
    w.FailTable(std::string("表 ") + name + " の大きさが件数 " + IntText(count) + " に足りません");
  }
}

void WriteVertexCount(Writer& w, std::int32_t v) {
  if (v < 0 || v > common::kMaxVertices) {
    w.Int(v);
    w.Fail("頂点数 " + IntText(v) + " は範囲外です（0〜25）");
  }
  w.Int(v);
}

void WriteVertices(Writer& w, const VertexRow& x, const VertexRow& y) {
  for (int v = 1; v <= common::kMaxVertices; ++v) {
    w.Double(x[static_cast<std::size_t>(v)]);
    w.Double(y[static_cast<std::size_t>(v)]);
  }
}

void WritePolygons(const fs::path& file, int code, std::int32_t count, const Table<std::int32_t>& vc,
                   const Table<VertexRow>& x, const Table<VertexRow>& y, const Table<std::string>& cls) {
  Writer w(file, code);
  NeedRows(w, vc, count, code == 2 ? "BuildingVertexCount" : "TreeVertexCount");
  NeedRows(w, x, count, code == 2 ? "BuildingX" : "TreeX");
  NeedRows(w, y, count, code == 2 ? "BuildingY" : "TreeY");
  NeedRows(w, cls, count, code == 2 ? "BuildingClass" : "TreeClass");
  w.Reserve(static_cast<std::size_t>(count) * 120);
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::size_t n = static_cast<std::size_t>(k);
    w.BeginRow(k);
    WriteVertexCount(w, vc[n]);
    WriteVertices(w, x[n], y[n]);
    w.Quoted(cls[n]);
    w.EndRow();
  }
  w.Commit();
}

void WriteMeshLayout(const fs::path& file, const DistrictTables& t) {
  Writer w(file, 1);
  w.BeginRow(1);
  w.Int(t.MeshColumns);
  w.Int(t.MeshRows);
  w.Int(t.MeshWidth);
  // The same limits as the reader's, so a layout written can always be read back.
  if (t.MeshColumns < 1 || t.MeshRows < 1 || MeshTooLarge(t.MeshColumns, t.MeshRows)) {
    w.Fail("メッシュ数 " + IntText(t.MeshColumns) + " × " + IntText(t.MeshRows) + " が正しくありません");
  }
  if (t.MeshWidth < 1) w.Fail("メッシュ幅 " + IntText(t.MeshWidth) + " は 1 以上でなければなりません");
  w.EndRow();
  w.Commit();
}

void WriteBlocks(const fs::path& file, const DistrictTables& t) {
  Writer w(file, 3);
  const std::int32_t count = t.BlockCount;
  NeedRows(w, t.BlockBuildingNo, count, "BlockBuildingNo");
  NeedRows(w, t.BlockVertexCount, count, "BlockVertexCount");
  NeedRows(w, t.BlockX, count, "BlockX");
  NeedRows(w, t.BlockY, count, "BlockY");
  NeedRows(w, t.BlockClass, count, "BlockClass");
  NeedRows(w, t.BlockArea, count, "BlockArea");
  w.Reserve(static_cast<std::size_t>(count) * 130);
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::size_t n = static_cast<std::size_t>(k);
    w.BeginRow(k);
    w.Int(t.BlockBuildingNo[n]);
    if (t.BlockBuildingNo[n] < 1)
      w.Fail("建物番号 " + IntText(t.BlockBuildingNo[n]) + " は 1 以上でなければなりません");
    WriteVertexCount(w, t.BlockVertexCount[n]);
    WriteVertices(w, t.BlockX[n], t.BlockY[n]);
    w.Quoted(t.BlockClass[n]);
    w.Int(t.BlockArea[n]);
    w.EndRow();
  }
  w.Commit();
}

void NeedMesh(Writer& w, const DistrictTables& t, const common::CellGrid<std::string>* cls,
              std::initializer_list<const common::CellGrid<double>*> grids) {
  if (t.MeshColumns < 0 || t.MeshRows < 0 || MeshTooLarge(t.MeshColumns, t.MeshRows)) {
    w.FailTable("メッシュ数 " + IntText(t.MeshColumns) + " × " + IntText(t.MeshRows) + " が正しくありません");
  }
  auto small = [&](int columns, int rows) {
    return t.MeshColumns > 0 && t.MeshRows > 0 && (columns < t.MeshColumns || rows < t.MeshRows);
  };
  if (cls && small(cls->Columns(), cls->Rows())) w.FailTable("表 MeshClass の大きさがメッシュ数に足りません");
  for (const auto* g : grids) {
    if (small(g->Columns(), g->Rows())) w.FailTable("メッシュの表の大きさがメッシュ数に足りません");
  }
}

void WriteMeshProperties(const fs::path& file, const DistrictTables& t) {
  Writer w(file, 4);
  NeedMesh(w, t, &t.MeshClass, {&t.MeshCoverage, &t.MeshRateA, &t.MeshRateB, &t.MeshRateC});
  w.Reserve(static_cast<std::size_t>(t.MeshColumns) * static_cast<std::size_t>(t.MeshRows) * 30);
  std::int32_t row = 0;
  for (int i = 1; i <= t.MeshColumns; ++i) {
    for (int j = 1; j <= t.MeshRows; ++j) {
      w.BeginRow(++row);
      w.Quoted(t.MeshClass(i, j));
      w.Double(t.MeshCoverage(i, j));
      w.Double(t.MeshRateA(i, j));
      w.Double(t.MeshRateB(i, j));
      w.Double(t.MeshRateC(i, j));
      w.EndRow();
    }
  }
  w.Commit();
}

void WriteMeshBlocks(const fs::path& file, const DistrictTables& t, const FormatOptions& options,
                     const Table<std::int16_t>* check) {
  Writer w(file, 5);
  NeedMesh(w, t, nullptr, {});
  const std::int64_t cells = static_cast<std::int64_t>(t.MeshColumns) * t.MeshRows;
  NeedRows(w, t.MeshBlocks, cells, "MeshBlocks");
  w.Reserve(static_cast<std::size_t>(cells) * 30);
  for (std::int64_t cell = 1; cell <= cells; ++cell) {
    const std::size_t n = static_cast<std::size_t>(cell);
    w.BeginRow(static_cast<std::int32_t>(cell));
    if (options.meshBlockCheck == CheckColumnStyle::QuotedFalse) {
      w.Quoted("False");
    } else {
      w.Bool(check && n < check->size() && (*check)[n] != 0);
    }
    for (int k = 1; k <= common::kCellBlockSlots; ++k) {
      std::int32_t b = t.MeshBlocks[n][static_cast<std::size_t>(k)];
      w.Int(b);
      if (b < 0) w.Fail("ブロック番号 " + IntText(b) + " は負の数です");
    }
    w.EndRow();
  }
  w.Commit();
}

void WriteBlockLinks(const fs::path& file, const DistrictTables& t) {
  Writer w(file, 6);
  const std::int32_t count = t.BlockCount;
  NeedRows(w, t.BlockGroupNo, count, "BlockGroupNo");
  NeedRows(w, t.BlockLinkCheck, count, "BlockLinkCheck");
  NeedRows(w, t.BlockLinks, count, "BlockLinks");
  w.Reserve(static_cast<std::size_t>(count) * 30);
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::size_t n = static_cast<std::size_t>(k);
    w.BeginRow(k);
    w.Int(t.BlockGroupNo[n]);
    w.Quoted(t.BlockLinkCheck[n]);
    for (int s = 1; s <= common::kBlockLinkSlots; ++s) {
      std::int32_t b = t.BlockLinks[n][static_cast<std::size_t>(s)];
      w.Int(b);
      if (b < 0) w.Fail("ブロック番号 " + IntText(b) + " は負の数です");
    }
    w.EndRow();
  }
  w.Commit();
}

void WriteTreePositions(const fs::path& file, const DistrictTables& t) {
  Writer w(file, 8);
  const std::int32_t count = t.TreePositionCount;
  NeedRows(w, t.TreePosTreeNo, count, "TreePosTreeNo");
  NeedRows(w, t.TreePosK, count, "TreePosK");
  NeedRows(w, t.TreePosL, count, "TreePosL");
  NeedRows(w, t.TreePosI, count, "TreePosI");
  NeedRows(w, t.TreePosJ, count, "TreePosJ");
  NeedRows(w, t.TreePosDistance, count, "TreePosDistance");
  NeedRows(w, t.TreePosHeight, count, "TreePosHeight");
  NeedRows(w, t.TreePosWidth, count, "TreePosWidth");
  NeedRows(w, t.TreePosShieldRate, count, "TreePosShieldRate");
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::size_t n = static_cast<std::size_t>(k);
    w.BeginRow(k);
    for (std::int32_t v : {t.TreePosTreeNo[n], t.TreePosK[n], t.TreePosL[n], t.TreePosI[n], t.TreePosJ[n]}) {
      w.Int(v);
      if (v < 1) w.Fail("番号 " + IntText(v) + " は 1 以上でなければなりません");
    }
    w.Double(t.TreePosDistance[n]);
    w.Double(t.TreePosHeight[n]);
    w.Double(t.TreePosWidth[n]);
    w.Int(t.TreePosShieldRate[n]);
    w.EndRow();
  }
  w.Commit();
}

}  // namespace

void WriteStatusFile(const fs::path& statusFilePath, const common::DataStatus& status) {
  Writer w(statusFilePath, 0);
  w.BeginRow(1);
  w.Quoted(status.DataName);
  if (!IsSafeFolderName(status.DataName)) w.Fail("データ名「" + status.DataName + "」はフォルダ名として使えません");
  w.Quoted(status.StateName);
  if (!IsSafeFolderName(status.StateName)) w.Fail("状態名「" + status.StateName + "」はフォルダ名として使えません");
  w.Quoted(status.ImageType);
  if (!IsSafeImageType(status.ImageType)) w.Fail("画像タイプに区切り文字や制御文字が含まれています");
  w.Int(status.CurrentStep);
  w.Int(status.FurthestStep);
  w.Int(status.PixelsPerMetre);
  if (status.PixelsPerMetre < 0) w.Fail("1メートルピクセル数が負の数です");
  w.EndRow();
  w.Commit();
}

// ======================================================= tables 1 to 8 ====

void ReadTableFile(const fs::path& stateFolder, int code, DistrictTables& tables, const FormatOptions& options) {
  if (code < 1 || code > 8) return;
  const fs::path file = DataFilePath(stateFolder, code);
  // Each reader builds fresh tables and moves them in only after the last row.
  switch (code) {
    case 1: {
      DistrictTables layout;
      ReadMeshLayout(file, layout);
      tables.MeshColumns = layout.MeshColumns;
      tables.MeshRows = layout.MeshRows;
      tables.MeshWidth = layout.MeshWidth;
      break;
    }
    case 2:
      ReadBuildings(file, tables);
      break;
    case 3:
      ReadBlocks(file, tables);
      break;
    case 4:
      ReadMeshProperties(file, tables, options);
      break;
    case 5:
      ReadMeshBlocks(file, tables);
      break;
    case 6:
      ReadBlockLinks(file, tables);
      break;
    case 7:
      ReadTrees(file, tables);
      break;
    case 8:
      ReadTreePositions(file, tables);
      break;
  }
}

void LoadTableFile(const fs::path& stateFolder, int code, DistrictTables& tables, const FormatOptions& options) {
  std::int32_t* count = nullptr;
  switch (code) {
    case 2:
      count = &tables.BuildingCount;
      break;
    case 3:
      count = &tables.BlockCount;
      break;
    case 7:
      count = &tables.TreeCount;
      break;
    case 8:
      count = &tables.TreePositionCount;
      break;
    default:
      ReadTableFile(stateFolder, code, tables, options);
      return;
  }
  ReadWithRowCount(DataFilePath(stateFolder, code), *count, [&] { ReadTableFile(stateFolder, code, tables, options); });
}

void WriteTableFile(const fs::path& stateFolder, int code, const DistrictTables& t, const FormatOptions& options,
                    const Table<std::int16_t>* meshBlockCheck) {
  if (code < 1 || code > 8) return;
  const fs::path file = DataFilePath(stateFolder, code);
  switch (code) {
    case 1:
      WriteMeshLayout(file, t);
      break;
    case 2:
      WritePolygons(file, 2, t.BuildingCount, t.BuildingVertexCount, t.BuildingX, t.BuildingY, t.BuildingClass);
      break;
    case 3:
      WriteBlocks(file, t);
      break;
    case 4:
      WriteMeshProperties(file, t);
      break;
    case 5:
      WriteMeshBlocks(file, t, options, meshBlockCheck);
      break;
    case 6:
      WriteBlockLinks(file, t);
      break;
    case 7:
      WritePolygons(file, 7, t.TreeCount, t.TreeVertexCount, t.TreeX, t.TreeY, t.TreeClass);
      break;
    case 8:
      WriteTreePositions(file, t);
      break;
  }
}

void CheckReferences(const DistrictTables& t, const fs::path& stateFolder) {
  auto fail = [&](int code, std::int32_t row, int column, const std::string& problem) {
    const auto& cells = HeaderCells(code);
    std::string name = column >= 1 && static_cast<std::size_t>(column) <= cells.size() ? cells[column - 1] : "";
    throw DataFileError(DataFilePath(stateFolder, code), problem, row + 1, row, name);
  };
  auto tableFail = [&](int code, const std::string& problem) {
    throw DataFileError(DataFilePath(stateFolder, code), problem);
  };
  if (static_cast<std::int64_t>(t.BlockBuildingNo.size()) < t.BlockCount + 1)
    tableFail(3, "ブロックの表が件数に足りません");
  for (std::int32_t k = 1; k <= t.BlockCount; ++k) {
    std::int32_t b = t.BlockBuildingNo[static_cast<std::size_t>(k)];
    if (b < 1 || b > t.BuildingCount) {
      fail(3, k, 1, "建物番号 " + IntText(b) + " の建物はありません（建物数 " + IntText(t.BuildingCount) + "）");
    }
  }
  const std::int64_t cells = static_cast<std::int64_t>(t.MeshColumns) * t.MeshRows;
  auto gridOk = [&](int columns, int rows) { return columns >= t.MeshColumns && rows >= t.MeshRows; };
  if (!gridOk(t.MeshClass.Columns(), t.MeshClass.Rows()) || !gridOk(t.MeshCoverage.Columns(), t.MeshCoverage.Rows()) ||
      !gridOk(t.MeshRateA.Columns(), t.MeshRateA.Rows()) || !gridOk(t.MeshRateB.Columns(), t.MeshRateB.Rows()) ||
      !gridOk(t.MeshRateC.Columns(), t.MeshRateC.Rows())) {
    tableFail(4, "メッシュ性質の表がメッシュ数に合いません");
  }
  if (static_cast<std::int64_t>(t.MeshBlocks.size()) < cells + 1)
    tableFail(5, "メッシュ＿ブロックの表がメッシュ数に足りません");
  for (std::int64_t cell = 1; cell <= cells; ++cell) {
    const auto& s = t.MeshBlocks[static_cast<std::size_t>(cell)];
    for (int k = 1; k <= common::kCellBlockSlots; ++k) {
      std::int32_t b = s[static_cast<std::size_t>(k)];
      if (b < 0 || b > t.BlockCount) {
        fail(5, static_cast<std::int32_t>(cell), k + 1,
             "ブロック番号 " + IntText(b) + " のブロックはありません（ブロック数 " + IntText(t.BlockCount) + "）");
      }
    }
  }
  if (static_cast<std::int64_t>(t.BlockLinks.size()) < t.BlockCount + 1)
    tableFail(6, "建物＿ブロックの表が件数に足りません");
  for (std::int32_t k = 1; k <= t.BlockCount; ++k) {
    const auto& s = t.BlockLinks[static_cast<std::size_t>(k)];
    for (int n = 1; n <= common::kBlockLinkSlots; ++n) {
      std::int32_t b = s[static_cast<std::size_t>(n)];
      if (b < 0 || b > t.BlockCount) {
        fail(6, k, n + 2,
             "ブロック番号 " + IntText(b) + " のブロックはありません（ブロック数 " + IntText(t.BlockCount) + "）");
      }
    }
  }
  const std::int64_t n8 = t.TreePositionCount;
  if (static_cast<std::int64_t>(t.TreePosTreeNo.size()) < n8 + 1 ||
      static_cast<std::int64_t>(t.TreePosK.size()) < n8 + 1 || static_cast<std::int64_t>(t.TreePosL.size()) < n8 + 1 ||
      static_cast<std::int64_t>(t.TreePosI.size()) < n8 + 1 || static_cast<std::int64_t>(t.TreePosJ.size()) < n8 + 1) {
    tableFail(8, "植樹＿位置の表が件数に足りません");
  }
  for (std::int32_t k = 1; k <= t.TreePositionCount; ++k) {
    const std::size_t x = static_cast<std::size_t>(k);
    if (t.TreePosTreeNo[x] < 1 || t.TreePosTreeNo[x] > t.TreeCount) {
      fail(8, k, 1,
           "植樹番号 " + IntText(t.TreePosTreeNo[x]) + " の植樹はありません（植樹数 " + IntText(t.TreeCount) + "）");
    }
    const std::int32_t cellsIJ[4] = {t.TreePosK[x], t.TreePosL[x], t.TreePosI[x], t.TreePosJ[x]};
    for (int c = 0; c < 4; ++c) {
      const std::int32_t limit = c % 2 == 0 ? t.MeshColumns : t.MeshRows;
      if (cellsIJ[c] < 1 || cellsIJ[c] > limit) {
        fail(8, k, c + 2,
             "メッシュ番号 " + IntText(cellsIJ[c]) + " はメッシュの範囲外です（1〜" + IntText(limit) + "）");
      }
    }
  }
}

// =================================================== road network 11-13 ====

Table<common::IntersectionRow> ReadIntersectionFile(const fs::path& stateFolder, std::int32_t count) {
  Reader r(DataFilePath(stateFolder, 11), 11);
  r.HeaderLine();
  CheckRoom(r, count, 4);
  Table<common::IntersectionRow> out;
  Fresh(out, static_cast<std::size_t>(count));
  for (std::int32_t k = 1; k <= count; ++k) {
    r.BeginRow(k);
    auto& n = out[static_cast<std::size_t>(k)];
    n.X = r.Double();
    n.Y = r.Double();
    n.OutsideConnection = r.Bool();
    n.EvacueeConnection = r.Bool();
  }
  r.ExpectEnd();
  return out;
}

Table<common::RoadRow> ReadRoadFile(const fs::path& stateFolder, std::int32_t count, std::int32_t intersectionCount) {
  Reader r(DataFilePath(stateFolder, 12), 12);
  r.HeaderLine();
  CheckRoom(r, count, 2);
  Table<common::RoadRow> out;
  Fresh(out, static_cast<std::size_t>(count));
  const std::int64_t nodes = Limit(intersectionCount);
  for (std::int32_t k = 1; k <= count; ++k) {
    r.BeginRow(k);
    auto& road = out[static_cast<std::size_t>(k)];
    road.StartNode = r.Int32(1, nodes);
    road.EndNode = r.Int32(1, nodes);
  }
  r.ExpectEnd();
  return out;
}

Table<common::EvacueePoint> ReadEvacueeFile(const fs::path& stateFolder, std::int32_t count, std::int32_t buildingCount,
                                            std::int32_t roadCount, std::int32_t intersectionCount) {
  Reader r(DataFilePath(stateFolder, 13), 13);
  r.HeaderLine();
  CheckRoom(r, count, 5);
  Table<common::EvacueePoint> out;
  Fresh(out, static_cast<std::size_t>(count));
  for (std::int32_t k = 1; k <= count; ++k) {
    r.BeginRow(k);
    auto& e = out[static_cast<std::size_t>(k)];
    e.BuildingNo = r.Int32(0, Limit(buildingCount));
    e.X = r.Double();
    e.Y = r.Double();
    e.ConnectedRoad = r.Int32(0, Limit(roadCount));
    e.ConnectionNode = r.Int32(0, Limit(intersectionCount));
  }
  r.ExpectEnd();
  return out;
}

void WriteIntersectionFile(const fs::path& stateFolder, const Table<common::IntersectionRow>& nodes,
                           std::int32_t count) {
  Writer w(DataFilePath(stateFolder, 11), 11);
  NeedRows(w, nodes, count, "Intersections");
  for (std::int32_t k = 1; k <= count; ++k) {
    const auto& n = nodes[static_cast<std::size_t>(k)];
    w.BeginRow(k);
    w.Double(n.X);
    w.Double(n.Y);
    w.Bool(n.OutsideConnection != 0);
    w.Bool(n.EvacueeConnection != 0);
    w.EndRow();
  }
  w.Commit();
}

void WriteRoadFile(const fs::path& stateFolder, const Table<common::RoadRow>& roads, std::int32_t count) {
  Writer w(DataFilePath(stateFolder, 12), 12);
  NeedRows(w, roads, count, "Roads");
  for (std::int32_t k = 1; k <= count; ++k) {
    const auto& road = roads[static_cast<std::size_t>(k)];
    w.BeginRow(k);
    w.Int(road.StartNode);
    if (road.StartNode < 1) w.Fail("交差点番号 " + IntText(road.StartNode) + " は 1 以上でなければなりません");
    w.Int(road.EndNode);
    if (road.EndNode < 1) w.Fail("交差点番号 " + IntText(road.EndNode) + " は 1 以上でなければなりません");
    w.EndRow();
  }
  w.Commit();
}

void WriteEvacueeFile(const fs::path& stateFolder, const Table<common::EvacueePoint>& points, std::int32_t count) {
  Writer w(DataFilePath(stateFolder, 13), 13);
  NeedRows(w, points, count, "EvacueePoints");
  for (std::int32_t k = 1; k <= count; ++k) {
    const auto& e = points[static_cast<std::size_t>(k)];
    w.BeginRow(k);
    w.Int(e.BuildingNo);
    if (e.BuildingNo < 0) w.Fail("建物番号が負の数です");
    w.Double(e.X);
    w.Double(e.Y);
    w.Int(e.ConnectedRoad);
    if (e.ConnectedRoad < 0) w.Fail("接続道路番号が負の数です");
    w.Int(e.ConnectionNode);
    if (e.ConnectionNode < 0) w.Fail("接続交差点番号が負の数です");
    w.EndRow();
  }
  w.Commit();
}

}  // namespace store
