/*
 * Reads and writes the five side files. SideReader decodes CP932 bytes into lines, splits each
 * line into cells and turns cells into checked numbers. It throws DataFileError with the line
 * number for anything malformed. One Read function per kind then fills its table. CsvWriter builds
 * CR LF rows in UTF-8 and converts them to CP932 only at the end. Every table keeps an unused
 * element 0, so record i sits at index i and is written under number i - 1. ParseSideFile works on
 * a copy of the tables, so a throw leaves the caller's tables as they were.
 */
#include "petri/side_files.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/number.h"
#include "common/vb.h"
#include "petri/net_files.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "store/data_files.h"

namespace petri {

namespace fs = std::filesystem;

namespace {

std::size_t Ix(std::int32_t n) { return static_cast<std::size_t>(n); }

// Side-file positions are background pixels; the bound keeps them in 32 bits.
constexpr double kMaxPosition = 1.0e8;

// The blank cell is written quoted, so the reader keeps its space. PlaceCell and PeekFirstCell
// recognise it by that one space.
const char* const kBlank = " ";

// ------------------------------------------------------------- writing ----

class CsvWriter {
 public:
  // `name_` is used only to name the file in errors. Rows are collected in `out_` and converted
  // once, in Bytes.
  explicit CsvWriter(fs::path name) : name_(std::move(name)) {}
  // The quotes are the ones Cells drops again when reading.
  CsvWriter& Text(std::string_view text) {
    Sep();
    line_ += '"';
    line_ += text;
    line_ += '"';
    return *this;
  }
  CsvWriter& Num(std::int64_t v) {
    Sep();
    line_ += common::FormatWhole(v);
    return *this;
  }
  CsvWriter& Real(double v) {
    // Non-finite values are refused here, because the reader would not accept them back.
    if (!std::isfinite(v)) throw store::DataFileError(name_, "書き込めない数値があります。");
    Sep();
    line_ += store::FormatDouble(v);
    return *this;
  }
  CsvWriter& Pos(double v) {
    // The bound is checked before the cast, so the cast to int64 is always defined. The value is
    // then written as whole pixels.
    if (!std::isfinite(v) || std::fabs(v) > kMaxPosition) {
      throw store::DataFileError(name_, "座標が範囲外のため書き込めません。");
    }
    return Num(static_cast<std::int64_t>(common::RoundHalfEven(v)));
  }
  // Resetting `first_` keeps the next row from starting with a comma.
  void End() {
    out_ += line_;
    out_ += "\r\n";
    line_.clear();
    first_ = true;
  }
  void Header(std::initializer_list<std::string_view> cells) {
    for (std::string_view c : cells) Text(c);
    End();
  }
  std::string Bytes() const {
    try {
      // The conversion covers the whole file, so one character without a CP932 form refuses all of
      // it.
      return platform::Utf8ToCp932(out_);
    } catch (const platform::EncodingError&) {
      throw store::DataFileError(name_, "Shift_JIS にできない文字があります。");
    }
  }

 private:
  void Sep() {
    if (!first_) line_ += ',';
    first_ = false;
  }
  fs::path name_;
  std::string out_, line_;
  bool first_ = true;
};

// 0 " ", -1 "-0" (place 1 on the left), v < -1 as v + 1, v > 0 as v - 1.
std::string PlaceText(std::int32_t v) {
  // The side is carried by the sign and the magnitude is shifted down by one. PlaceCell reverses
  // it: -1 -> "-0" -> -1, -3 -> "-2" -> -3, 3 -> "2" -> 3.
  if (v == 0) return kBlank;
  if (v == -1) return "-0";
  if (v < -1) return common::FormatWhole(std::int64_t{v} + 1);
  return common::FormatWhole(std::int64_t{v} - 1);
}

template <class T>
T At(const std::vector<T>& v, std::int32_t k) {
  // An index outside the vector reads as a default T. With minus1 a missing element is then
  // written as -1.
  return k >= 0 && Ix(k) < v.size() ? v[Ix(k)] : T{};
}

void PositionFromPlace(double& x, double& y, std::int32_t place, const store::PetriNet& net) {
  // A set place outside 1..PlaceCount or outside Places gives position 0, 0.
  const bool named = place >= 1 && place <= net.PlaceCount && Ix(place) < net.Places.size();
  x = named ? net.Places[Ix(place)].X : 0;
  y = named ? net.Places[Ix(place)].Y : 0;
}

// ------------------------------------------------------------- reading ----

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR, LF and CR LF each end a line. A lone CR therefore also splits.
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // A last line without a line end is kept. Trailing empty lines are then dropped, so a file
  // ending in blank lines has no empty data rows. An empty line in the middle stays and yields one
  // empty cell.
  if (start < text.size()) lines.push_back(text.substr(start));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Cells of a CSV line: commas outside double quotes split; the quotes of a
// quoted cell are removed, the blanks around a bare cell dropped.
std::vector<std::string> Cells(std::string_view line) {
  std::vector<std::string> cells;
  std::string cell;
  // `wasQuoted` makes a quoted cell keep its spaces, so " " stays one blank, while a bare " 3 "
  // becomes "3".
  bool quoted = false, wasQuoted = false;
  auto push = [&] {
    if (!wasQuoted) {
      while (!cell.empty() && cell.front() == ' ') cell.erase(cell.begin());
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    }
    cells.push_back(std::move(cell));
    cell.clear();
    wasQuoted = false;
  };
  for (char c : line) {
    if (c == '"') {
      // Each quote toggles the state, so "" inside a quoted cell just vanishes. Example: `"a,b",
      // 3` gives cells "a,b" and "3".
      quoted = !quoted;
      wasQuoted = true;
    } else if (c == ',' && !quoted) {
      push();
    } else {
      cell += c;
    }
  }
  // The last cell is always pushed, so an empty line gives one empty cell and a trailing comma
  // gives a trailing empty cell.
  push();
  return cells;
}

class SideReader {
 public:
  // `lines_` are views into `text_`, so `text_` must stay unchanged once it is split. `current_`
  // is the 1-based number of the last line read, and Fail reports it.
  SideReader(std::string_view bytes, fs::path name) : name_(std::move(name)) {
    try {
      text_ = platform::Cp932ToUtf8(bytes);
    } catch (const platform::EncodingError&) {
      throw store::DataFileError(name_, "Shift_JIS として読めない文字があります。");
    }
    lines_ = Lines(text_);
  }

  [[noreturn]] void Fail(const std::string& problem) const {
    throw store::DataFileError(name_, problem, static_cast<std::int64_t>(current_));
  }
  bool AtEnd() const { return next_ >= lines_.size(); }
  std::size_t Remaining() const { return lines_.size() - next_; }
  // The cells of the next line; at least `minCells` of them.
  std::vector<std::string> Row(std::size_t minCells) {
    if (AtEnd()) {
      // Running out reports the line just after the last one.
      current_ = lines_.size() + 1;
      Fail("ファイルが途中で終わっています。");
    }
    current_ = next_ + 1;
    std::vector<std::string> cells = Cells(lines_[next_++]);
    // After this check callers may index up to minCells - 1 without further tests.
    if (cells.size() < minCells)
      Fail("列が足りません（" + common::FormatWhole(static_cast<std::int64_t>(minCells)) + "列必要）。");
    return cells;
  }
  // Callers check AtEnd first. Cells always returns at least one cell, so front() is defined.
  std::string PeekFirstCell() const { return Cells(lines_[next_]).front(); }
  // Header lines are skipped without looking at their content. Past the end this does nothing.
  void Skip() {
    if (!AtEnd()) {
      ++next_;
      current_ = next_;
    }
  }

  std::int32_t Whole32(const std::string& cell) const {
    const std::optional<std::int32_t> v = common::ParseWhole32(cell);
    if (!v) Fail("整数ではありません: 「" + cell.substr(0, 40) + "」");
    return *v;
  }
  std::int16_t Whole16(const std::string& cell) const {
    const std::optional<std::int16_t> v = common::ParseWhole16(cell);
    if (!v) Fail("16ビット整数ではありません: 「" + cell.substr(0, 40) + "」");
    return *v;
  }
  // A 0-based element number (-1 for none) to the 1-based number.
  std::int32_t Element(const std::string& cell) const {
    const std::int32_t v = Whole32(cell);
    if (v == std::numeric_limits<std::int32_t>::max()) Fail("番号が大きすぎます。");
    return v + 1;
  }
  double Real(const std::string& cell) const {
    const std::optional<double> v = common::ParseNumberTrimmed(cell);
    if (!v) Fail("数値ではありません: 「" + cell.substr(0, 40) + "」");
    return *v;
  }
  double Pos(const std::string& cell) const {
    const double v = Real(cell);
    if (std::fabs(v) > kMaxPosition) Fail("座標が範囲外です。");
    return v;
  }
  // A count that needs at least `perItem` lines each from here on.
  std::int32_t Count(const std::string& cell, std::size_t perItem) const {
    const std::int32_t v = Whole32(cell);
    if (v < 0) Fail("件数が負の値です。");
    // Dividing the remaining lines, instead of multiplying the count, cannot overflow.
    if (perItem > 0 && Ix(v) > Remaining() / perItem)
      Fail("件数 " + common::FormatWhole(v) + " がファイルの残りの行数を超えています。");
    return v;
  }
  std::int32_t PlaceCell(const std::string& cell) const {
    if (cell.empty() || cell == kBlank) return 0;
    if (cell == "-0") return -1;
    const std::int32_t n = Whole32(cell);
    // The extremes are refused because the shift by one would overflow them.
    if (n == std::numeric_limits<std::int32_t>::min() || n == std::numeric_limits<std::int32_t>::max()) {
      Fail("番号が大きすぎます。");
    }
    return n < 0 ? n - 1 : n + 1;
  }
  std::vector<std::int32_t> List(std::int32_t count) {
    // Cells 0 and 1 are the blank lead cells, and item k sits in cell k + 1. Row checks the cell
    // count before the list is sized, so a count larger than the row fails before anything is
    // allocated.
    const std::vector<std::string> cells = Row(2 + Ix(count));
    std::vector<std::int32_t> list(Ix(count) + 1, 0);
    for (std::int32_t k = 1; k <= count; ++k) list[Ix(k)] = Element(cells[Ix(k) + 1]);
    return list;
  }

 private:
  fs::path name_;
  std::string text_;
  std::vector<std::string_view> lines_;
  std::size_t next_ = 0;
  std::size_t current_ = 0;
};

bool ReadHouseholds(SideReader& in, store::PetriSideTables& t) {
  // An empty file and a header without "X座標" as its second cell both return false, so the file is
  // not taken. The table is then left as it came in.
  if (in.AtEnd()) return false;
  const std::vector<std::string> header = in.Row(1);
  if (header.size() < 2 || header[1] != "X座標") return false;
  t.Households.assign(1, {});
  while (!in.AtEnd()) {
    // Every line after the header is one household. Its number in cell 0 is ignored and the index
    // comes from the order of the lines.
    const std::vector<std::string> c = in.Row(10);
    store::Household h;
    h.X = in.Pos(c[1]);
    h.Y = in.Pos(c[2]);
    h.EvacType = in.Whole16(c[3]);
    h.SetPlace = in.Element(c[4]);
    h.SubnetStartPlace = in.Element(c[5]);
    h.SubnetStartTran = in.Element(c[6]);
    h.SubnetStartArc = in.Element(c[7]);
    h.InputPlace = in.PlaceCell(c[8]);
    h.OutputPlace = in.PlaceCell(c[9]);
    t.Households.push_back(h);
  }
  // The count excludes the unused element 0.
  t.HouseholdCount = static_cast<std::int32_t>(t.Households.size() - 1);
  return true;
}

bool ReadShelters(SideReader& in, store::PetriSideTables& t) {
  if (in.AtEnd()) return false;
  const std::vector<std::string> header = in.Row(1);
  if (header.size() < 2 || header[1] != "X座標") return false;
  // The writer puts three header lines first. Only the first is checked, and these two are
  // skipped.
  in.Skip();
  in.Skip();
  t.Shelters.assign(1, {});
  while (!in.AtEnd()) {
    const std::vector<std::string> c = in.Row(5);
    store::Shelter s;
    s.X = in.Pos(c[1]);
    s.Y = in.Pos(c[2]);
    s.SetPlace = in.Element(c[3]);
    // Each input transition takes at least its own line, and each output place takes one more
    // line, with the place in cell 3.
    s.InputTranCount = in.Count(c[4], 1);
    s.InputTrans.assign(Ix(s.InputTranCount) + 1, 0);
    s.OutputPlaceLists.assign(Ix(s.InputTranCount) + 1, {});
    for (std::int32_t k = 1; k <= s.InputTranCount; ++k) {
      const std::vector<std::string> tc = in.Row(4);
      s.InputTrans[Ix(k)] = in.Element(tc[2]);
      store::ShelterOutputList& list = s.OutputPlaceLists[Ix(k)];
      list.Count = in.Count(tc[3], 1);
      list.Places.assign(Ix(list.Count) + 1, 0);
      for (std::int32_t m = 1; m <= list.Count; ++m) list.Places[Ix(m)] = in.Element(in.Row(4)[3]);
    }
    t.Shelters.push_back(std::move(s));
  }
  t.ShelterCount = static_cast<std::int32_t>(t.Shelters.size() - 1);
  return true;
}

void ReadObstructions(SideReader& in, store::PetriSideTables& t) {
  // Eight header lines: two for the record, then three for each of the two subnets, as
  // FormatSideFile writes them.
  for (int k = 0; k < 8; ++k) in.Skip();
  t.Obstructions.assign(1, {});
  while (!in.AtEnd()) {
    store::Obstruction o;
    const std::vector<std::string> l1 = in.Row(7);
    o.X = in.Pos(l1[1]);
    o.Y = in.Pos(l1[2]);
    o.SetPlace = in.Element(l1[3]);
    o.Time = in.Real(l1[4]);
    o.InhibitTran1 = in.Element(l1[5]);
    o.InhibitTran2 = in.Element(l1[6]);
    const std::vector<std::string> l2 = in.Row(7);
    o.SubnetStartPlace = in.Element(l2[1]);
    o.SubnetStartTran = in.Element(l2[2]);
    o.SubnetStartArc = in.Element(l2[3]);
    o.SubnetEndPlace = in.Element(l2[4]);
    o.SubnetEndTran = in.Element(l2[5]);
    o.SubnetEndArc = in.Element(l2[6]);
    const std::vector<std::string> l3 = in.Row(4);
    // Counts are checked for sign only (perItem 0). Their items are cells of the list rows, and
    // List checks those.
    o.Count1 = in.Count(l3[1], 0);
    o.Voice1 = in.Whole16(l3[2]);
    o.Colour1 = in.Whole16(l3[3]);
    o.Down1.assign(1, 0);
    o.Up1.assign(1, 0);
    if (o.Count1 > 0) {
      o.Down1 = in.List(o.Count1);
      o.Up1 = in.List(o.Count1);
    }
    o.Down2.assign(1, 0);
    o.Up2.assign(1, 0);
    // A record without a subnet-2 line ends where the next one begins.
    if (!in.AtEnd() && in.PeekFirstCell() == kBlank) {
      const std::vector<std::string> l5 = in.Row(4);
      o.Count2 = in.Count(l5[1], 0);
      o.Voice2 = in.Whole16(l5[2]);
      o.Colour2 = in.Whole16(l5[3]);
      if (o.Count2 > 0) {
        o.Down2 = in.List(o.Count2);
        o.Up2 = in.List(o.Count2);
      }
    }
    t.Obstructions.push_back(std::move(o));
  }
  t.ObstructionCount = static_cast<std::int32_t>(t.Obstructions.size() - 1);
}

void ReadDangerZones(SideReader& in, store::PetriSideTables& t, DangerZoneMesh* mesh) {
  // Three lines come before the records: a header, the mesh line, then another header.
  in.Skip();
  const std::vector<std::string> scale = in.Row(2);
  // Without `mesh`, the two mesh cells are only required to exist, not to parse.
  if (mesh != nullptr) {
    mesh->present = true;
    mesh->MeshWidth = in.Whole32(scale[0]);
    mesh->PixelsPerMetre = in.Whole16(scale[1]);
  }
  in.Skip();
  t.DangerZones.assign(1, {});
  while (!in.AtEnd()) {
    const std::vector<std::string> c = in.Row(8);
    store::DangerZone z;
    z.X = in.Pos(c[1]);
    z.Y = in.Pos(c[2]);
    z.SetPlace = in.Element(c[3]);
    z.Time = in.Real(c[4]);
    z.MeshI = in.Whole32(c[5]);
    z.MeshJ = in.Whole32(c[6]);
    z.Colour = in.Whole32(c[7]);
    t.DangerZones.push_back(z);
  }
  t.DangerZoneCount = static_cast<std::int32_t>(t.DangerZones.size() - 1);
}

void ReadTranAnalysis(SideReader& in, store::PetriSideTables& t) {
  in.Skip();
  t.TranAnalysisItems.assign(1, {});
  while (!in.AtEnd()) {
    const std::vector<std::string> c = in.Row(4);
    t.TranAnalysisItems.push_back({in.Element(c[1]), in.Element(c[2]), in.Element(c[3])});
  }
  t.TranAnalysisCount = static_cast<std::int32_t>(t.TranAnalysisItems.size() - 1);
}

// The counts go to 0 and each table keeps only its unused element 0.
void Empty(store::PetriSideTables& t, SideFile kind) {
  switch (kind) {
    case SideFile::TranAnalysis:
      t.TranAnalysisCount = 0, t.TranAnalysisItems.assign(1, {});
      break;
    case SideFile::Household:
      t.HouseholdCount = 0, t.Households.assign(1, {});
      break;
    case SideFile::Shelter:
      t.ShelterCount = 0, t.Shelters.assign(1, {});
      break;
    case SideFile::Obstruction:
      t.ObstructionCount = 0, t.Obstructions.assign(1, {});
      break;
    case SideFile::DangerZone:
      t.DangerZoneCount = 0, t.DangerZones.assign(1, {});
      break;
  }
}

}  // namespace

fs::path SideFilePath(const fs::path& stem, SideFile kind) {
  // The suffix is looked up by the enum's value, so the enum order must follow
  // kPetriSideFileSuffixes.
  return WithSuffix(stem, store::kPetriSideFileSuffixes[static_cast<std::size_t>(kind)]);
}

std::int32_t SideCount(const store::PetriSideTables& t, SideFile kind) {
  switch (kind) {
    case SideFile::TranAnalysis:
      return t.TranAnalysisCount;
    case SideFile::Household:
      return t.HouseholdCount;
    case SideFile::Shelter:
      return t.ShelterCount;
    case SideFile::Obstruction:
      return t.ObstructionCount;
    case SideFile::DangerZone:
      return t.DangerZoneCount;
  }
  // Reached only for a value outside the enumerators.
  return 0;
}

bool ParseSideFile(SideFile kind, std::string_view bytes, const fs::path& name, store::PetriSideTables& tables,
                   DangerZoneMesh* mesh) {
  // The whole reading goes into a copy, so a throw from any row leaves `tables` unchanged. The
  // tables of the other kinds are carried over as they are.
  store::PetriSideTables fresh = tables;
  Empty(fresh, kind);
  SideReader in(bytes, name);
  // Only the household and shelter readers can refuse a file. Every other kind counts as taken.
  bool taken = true;
  switch (kind) {
    case SideFile::Household:
      taken = ReadHouseholds(in, fresh);
      break;
    case SideFile::Shelter:
      taken = ReadShelters(in, fresh);
      break;
    case SideFile::Obstruction:
      ReadObstructions(in, fresh);
      break;
    case SideFile::DangerZone:
      ReadDangerZones(in, fresh, mesh);
      break;
    case SideFile::TranAnalysis:
      ReadTranAnalysis(in, fresh);
      break;
  }
  // A refused file leaves this kind's table empty rather than as the caller had it.
  if (!taken) Empty(fresh, kind);
  tables = std::move(fresh);
  return taken;
}

SideFilesRead ReadSideFiles(const fs::path& stem) {
  SideFilesRead result;
  for (SideFile kind :
       {SideFile::TranAnalysis, SideFile::Household, SideFile::Shelter, SideFile::Obstruction, SideFile::DangerZone}) {
    // All five tables are emptied first, so a side file that does not exist yields an empty table.
    Empty(result.tables, kind);
  }
  for (SideFile kind :
       {SideFile::Household, SideFile::Shelter, SideFile::Obstruction, SideFile::DangerZone, SideFile::TranAnalysis}) {
    const fs::path path = SideFilePath(stem, kind);
    std::error_code ec;
    // A path that is missing, is not a regular file or cannot be checked is skipped without error.
    if (!fs::is_regular_file(path, ec)) continue;
    std::string bytes;
    try {
      bytes = platform::ReadWholeFile(path);
    } catch (const platform::FileError&) {
      throw store::DataFileError(path, "ファイルを読み込めません。");
    }
    // `dangerMesh` stays not present unless a danger-zone file was read.
    if (!ParseSideFile(kind, bytes, path, result.tables, &result.dangerMesh)) result.notTaken.push_back(path);
  }
  return result;
}

// `t` is not const because household and shelter positions are rewritten from `net`.
std::string FormatSideFile(SideFile kind, store::PetriSideTables& t, const store::PetriNet& net, std::int32_t meshWidth,
                           std::int16_t pixelsPerMetre, const fs::path& name) {
  CsvWriter w(name);
  // 1-based to 0-based, so "none" (0) is written as -1. Widening to int64 keeps the int32 minimum
  // from overflowing.
  auto minus1 = [](std::int32_t v) { return std::int64_t{v} - 1; };
  switch (kind) {
    case SideFile::TranAnalysis:
      w.Header({"番号", "発火回数カウント開始トランジション番号", "発火回数カウント終了トランジション番号",
                "発火回数カウント対象トランジション番号"});
      for (std::int32_t i = 1; i <= t.TranAnalysisCount; ++i) {
        // This loop reads through At, so a short vector writes -1 cells. The other kinds stop at
        // their vector's size.
        const store::TranAnalysisItem a = At(t.TranAnalysisItems, i);
        w.Num(i - 1).Num(minus1(a.StartTran)).Num(minus1(a.EndTran)).Num(minus1(a.TargetTran)).End();
      }
      break;
    case SideFile::Household:
      w.Header({"番号", "X座標", "Y座標", "世帯避難タイプ", "設定プレース番号", "サブネット開始プレース番号",
                "サブネット開始トランジション番号", "サブネット開始アーク番号",
                "入力プレース番号(マイナス：道路に向かって左から)", "出力プレース番号(マイナス：道路に向かって左へ)"});
      for (std::int32_t i = 1; i <= t.HouseholdCount && Ix(i) < t.Households.size(); ++i) {
        store::Household& h = t.Households[Ix(i)];
        // The caller's table keeps the position taken from the net.
        PositionFromPlace(h.X, h.Y, h.SetPlace, net);
        w.Num(i - 1).Pos(h.X).Pos(h.Y).Num(h.EvacType).Num(minus1(h.SetPlace)).Num(minus1(h.SubnetStartPlace));
        w.Num(minus1(h.SubnetStartTran)).Num(minus1(h.SubnetStartArc));
        w.Text(PlaceText(h.InputPlace)).Text(PlaceText(h.OutputPlace)).End();
      }
      break;
    case SideFile::Shelter:
      w.Header({"番号", "X座標", "Y座標", "設定プレース番号", "入力トランジション数"});
      // These three header lines are the one ReadShelters checks and the two it skips.
      w.Header({kBlank, "入力トランジション番号", "入力トランジションの元の出力プレース数"});
      w.Header({kBlank, "入力トランジションの元の出力プレース番号"});
      for (std::int32_t i = 1; i <= t.ShelterCount && Ix(i) < t.Shelters.size(); ++i) {
        store::Shelter& s = t.Shelters[Ix(i)];
        PositionFromPlace(s.X, s.Y, s.SetPlace, net);
        w.Num(i - 1).Pos(s.X).Pos(s.Y).Num(minus1(s.SetPlace)).Num(s.InputTranCount).End();
        for (std::int32_t k = 1; k <= s.InputTranCount; ++k) {
          const store::ShelterOutputList list = At(s.OutputPlaceLists, k);
          // Cell 1 carries k counting from 1. The reader ignores it and takes the transition from
          // cell 2 and the count from cell 3.
          w.Text(kBlank).Num(k).Num(minus1(At(s.InputTrans, k))).Num(list.Count).End();
          for (std::int32_t m = 1; m <= list.Count; ++m) {
            w.Text(kBlank).Text(kBlank).Num(m).Num(minus1(At(list.Places, m))).End();
          }
        }
      }
      break;
    case SideFile::Obstruction: {
      w.Header({"番号", "X座標", "Y座標", "設定プレース番号", "阻害発生時間(秒)", "抑止するトランジション番号１",
                "抑止するトランジション番号２"});
      w.Header({kBlank, "サブネット開始プレース番号", "サブネット開始トランジション番号", "サブネット開始アーク番号",
                "サブネット終了プレース番号", "サブネット終了トランジション番号", "サブネット終了アーク番号"});
      const char* const down = "接続図形番号１(阻害から下り向き｜奇数=プレース，偶数=トランジション)";
      const char* const up = "接続図形番号２(阻害に上り向き｜奇数=プレース，偶数=トランジション)";
      // With the two header lines above, this makes the eight header lines that ReadObstructions
      // skips.
      for (const char* n : {"１", "２"}) {
        w.Header({kBlank, std::string("サブネット") + n + "接続図形数", "声掛け(０=なし，１=あり)",
                  std::string("声掛けの有無で変更するプレース") + n + "のカラー"});
        w.Header({kBlank, kBlank, std::string("サブネット") + n + down});
        w.Header({kBlank, kBlank, std::string("サブネット") + n + up});
      }
      for (std::int32_t i = 1; i <= t.ObstructionCount && Ix(i) < t.Obstructions.size(); ++i) {
        const store::Obstruction& o = t.Obstructions[Ix(i)];
        w.Num(i - 1).Pos(o.X).Pos(o.Y).Num(minus1(o.SetPlace)).Real(o.Time);
        w.Num(minus1(o.InhibitTran1)).Num(minus1(o.InhibitTran2)).End();
        w.Text(kBlank).Num(minus1(o.SubnetStartPlace)).Num(minus1(o.SubnetStartTran)).Num(minus1(o.SubnetStartArc));
        w.Num(minus1(o.SubnetEndPlace)).Num(minus1(o.SubnetEndTran)).Num(minus1(o.SubnetEndArc)).End();
        // The count line is always written, beginning with the blank cell that the reader peeks
        // for. The two list lines follow only when the count is above 0, matching the reader's
        // test.
        auto subnet = [&](std::int32_t count, std::int16_t voice, std::int16_t colour,
                          const std::vector<std::int32_t>& d, const std::vector<std::int32_t>& u) {
          w.Text(kBlank).Num(count).Num(voice).Num(colour).End();
          if (count <= 0) return;
          w.Text(kBlank).Text(kBlank);
          for (std::int32_t k = 1; k <= count; ++k) w.Num(minus1(At(d, k)));
          w.End();
          w.Text(kBlank).Text(kBlank);
          for (std::int32_t k = 1; k <= count; ++k) w.Num(minus1(At(u, k)));
          w.End();
        };
        subnet(o.Count1, o.Voice1, o.Colour1, o.Down1, o.Up1);
        subnet(o.Count2, o.Voice2, o.Colour2, o.Down2, o.Up2);
      }
      break;
    }
    case SideFile::DangerZone:
      // Header, mesh line and header: the three lines ReadDangerZones reads before the records.
      w.Header({"メッシュ幅(メートル)", "1メートルピクセル数"});
      w.Num(meshWidth).Num(pixelsPerMetre).End();
      w.Header({"番号", "X座標", "Y座標", "設定プレース番号", "危険区域発生時間(秒)", "右方向メッシュ番号",
                "下方向メッシュ番号", "メッシュ表示色"});
      for (std::int32_t i = 1; i <= t.DangerZoneCount && Ix(i) < t.DangerZones.size(); ++i) {
        const store::DangerZone& z = t.DangerZones[Ix(i)];
        w.Num(i - 1).Pos(z.X).Pos(z.Y).Num(minus1(z.SetPlace)).Real(z.Time).Num(z.MeshI).Num(z.MeshJ);
        w.Num(z.Colour).End();
      }
      break;
  }
  return w.Bytes();
}

}  // namespace petri
