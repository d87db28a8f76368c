/*
 * Reads a saved Petri net from two texts, the .Sdata text with the structure and the .Ndata text
 * with the positions. ParseNet runs ReadSdata, then ReadNdata, and ReadNdata depends on the place
 * and transition counts, tables and bar lengths that ReadSdata set up. LineReader hands out the
 * lines in order and turns each problem into a store::DataFileError that names the file and the
 * line. WithSuffix and ResolveSuffix build the file names from a stem, and ResolveSuffix lets only
 * the suffix differ in letter case.
 */
#include "petri/net_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/number.h"
#include "common/vb.h"
#include "petri/net_model.h"
#include "platform/files/files.h"
#include "store/data_files.h"

namespace petri {

namespace fs = std::filesystem;
using store::kPlaceKind;
using store::kTranKind;

namespace {

// Callers pass only values already known to be non-negative, such as counts checked by Header or
// element numbers checked by Element.
std::size_t Ix(std::int32_t n) { return static_cast<std::size_t>(n); }

// Positions beyond this cannot come from a background picture; the bound keeps
// every derived end point and arrow head inside 32 bits.
constexpr std::int32_t kMaxPosition = 100000000;

}  // namespace

// Appends to the last name instead of replacing an extension: "dir/net" with ".Sdata" gives
// "dir/net.Sdata", and "net.v1" gives "net.v1.Sdata".
fs::path WithSuffix(const fs::path& stem, std::string_view suffix) {
  fs::path p = stem;
  p += fs::path(std::string(suffix));
  return p;
}

// Returns the exact name when it exists. Otherwise it returns a file in the stem's folder whose
// name differs only in the suffix's ASCII letter case, or the exact name when there is none or the
// folder can't be listed.
fs::path ResolveSuffix(const fs::path& stem, std::string_view suffix) {
  const fs::path exact = WithSuffix(stem, suffix);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  const std::string name = exact.filename().string();
  auto lower = [](std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  };
  // A bare stem has no parent, so the search looks in the current directory.
  const fs::path folder = stem.has_parent_path() ? stem.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    // The length and case-blind checks find candidates, and the compare keeps the part before the
    // suffix case-exact: "net.SDATA" matches stem "net" with ".Sdata", but "NET.Sdata" does not.
    if (candidate.size() == name.size() && lower(candidate) == lower(name) &&
        candidate.compare(0, name.size() - suffix.size(), name, 0, name.size() - suffix.size()) == 0) {
      return it->path();
    }
  }
  return exact;
}

// ================================================================ reader ====

namespace {

// The lines of a text: CR LF, a lone LF or a lone CR end a line; a last line
// without its line end still counts.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CR LF counts as one line end, so "a\r\nb" gives two lines, while "a\n\nb" keeps the empty
      // middle line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // A final line end adds no empty line, so "a\n" gives one line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The pieces of a line split at `sep`; empty pieces are skipped, and with a tab
// separator the blanks around a piece are dropped.
std::vector<std::string_view> Pieces(std::string_view line, char sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // The <= lets the piece after the last separator be taken. Because empty pieces are skipped, "1
  // 2" with a blank separator still gives two pieces.
  while (start <= line.size()) {
    std::size_t end = line.find(sep, start);
    if (end == std::string_view::npos) end = line.size();
    std::string_view piece = line.substr(start, end - start);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    if (!piece.empty()) pieces.push_back(piece);
    start = end + 1;
  }
  return pieces;
}

// The separator of a line: the first tab or blank in it; 0 when it has none.
char SeparatorOf(std::string_view line) {
  for (char c : line) {
    if (c == '\t' || c == ' ') return c;
  }
  return 0;
}

// A field line: leading blanks dropped, cut at the first comma.
std::string_view FieldText(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  // Anything from the first comma on is not part of the fields.
  const std::size_t comma = line.find(',');
  return comma == std::string_view::npos ? line : line.substr(0, comma);
}

std::string Quoted(std::string_view piece) {
  // Shows at most 40 bytes and turns control and non-ASCII bytes into '?'. A message never carries
  // raw file bytes, and "…" marks a cut.
  std::string text(piece.substr(0, 40));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return "「" + text + (piece.size() > 40 ? "…" : "") + "」";
}

// current_ is the 1-based number of the line last taken and is what Fail reports by default. next_
// is the index of the line to take.
class LineReader {
 public:
  LineReader(std::string_view text, fs::path file) : lines_(SplitLines(text)), file_(std::move(file)) {}

  // An explicit lineNo lets a later check blame an earlier line, as the pending place arcs do.
  [[noreturn]] void Fail(const std::string& problem, std::size_t lineNo = 0) const {
    throw store::DataFileError(file_, problem, static_cast<std::int64_t>(lineNo == 0 ? current_ : lineNo));
  }

  bool AtEnd() const { return next_ >= lines_.size(); }
  std::size_t Remaining() const { return lines_.size() - next_; }
  std::size_t LineNo() const { return current_; }

  std::string_view Next(const char* what) {
    if (AtEnd()) {
      // At the end of the text the error points one past the last line.
      current_ = lines_.size() + 1;
      Fail(std::string("ファイルが途中で終わっています（") + what + "がありません）。");
    }
    current_ = next_ + 1;
    return lines_[next_++];
  }
  void Skip(const char* what) { Next(what); }
  // The pieces of the next line as one piece, without taking the line; empty at the end.
  std::string PeekField(char sep) const {
    if (AtEnd()) return {};
    const std::vector<std::string_view> pieces = Pieces(FieldText(lines_[next_]), sep);
    // A value only comes back when the line holds exactly one piece, such as a lone "-1".
    return pieces.size() == 1 ? std::string(pieces[0]) : std::string();
  }

  // A section header: its separator and its count (the last piece from the
  // second on), checked against the lines left in the file when capByLines.
  std::int32_t Header(const char* name, char& sep, bool capByLines) {
    const std::string_view line = Next(name);
    sep = SeparatorOf(line);
    if (sep == 0) Fail(std::string(name) + " の見出し行に件数がありません。");
    const std::vector<std::string_view> pieces = Pieces(line, sep);
    if (pieces.size() < 2) Fail(std::string(name) + " の見出し行に件数がありません。");
    // The count is the last piece, so both "PLACE 12" and "PLACE x 12" give 12.
    const std::int32_t count = Whole32(pieces.back());
    if (count < 0) Fail(std::string(name) + " の件数が負の値です。");
    // Each counted entry needs at least one line. Rejecting a larger count here keeps a damaged
    // header from sizing the tables that follow.
    if (capByLines && static_cast<std::size_t>(count) > Remaining()) {
      Fail(std::string(name) + " の件数 " + common::FormatWhole(count) + " がファイルの残りの行数を超えています。");
    }
    return count;
  }

  std::int32_t Whole32(std::string_view piece) const {
    const std::optional<std::int32_t> v = common::ParseWhole32(piece);
    if (!v) Fail("整数ではありません: " + Quoted(piece));
    return *v;
  }
  std::int16_t Whole16(std::string_view piece) const {
    const std::optional<std::int16_t> v = common::ParseWhole16(piece);
    if (!v) Fail("16ビット整数ではありません: " + Quoted(piece));
    return *v;
  }
  float Single(std::string_view piece) const {
    const std::optional<float> v = common::ParseSingle(piece);
    if (!v) Fail("数値ではありません: " + Quoted(piece));
    return *v;
  }
  // A 0-based element number naming element 1..count.
  std::int32_t Element(std::string_view piece, std::int32_t count, const char* kind) const {
    const std::int32_t v = Whole32(piece);
    if (v < 0 || v >= count) Fail(std::string(kind) + "番号 " + common::FormatWhole(v) + " に当たる要素がありません。");
    return v + 1;
  }

 private:
  std::vector<std::string_view> lines_;
  fs::path file_;
  std::size_t next_ = 0;
  std::size_t current_ = 0;
};

// Appends the arc and raises ArcCount, so after the call ArcCount is the number by which the arc
// is found again in Arcs.
void AddArc(store::PetriNet& net, const char* srcKind, std::int32_t srcNo, const char* dstKind, std::int32_t dstNo,
            std::int16_t arcKind) {
  store::Arc a;
  a.SrcKind = srcKind;
  a.SrcNo = srcNo;
  a.DstKind = dstKind;
  a.DstNo = dstNo;
  a.ArcKind = arcKind;
  net.Arcs.push_back(std::move(a));
  ++net.ArcCount;
}

// The sections come in this fixed order: PLACE, "end", blank, TRAN, "end", blank, TOKEN, blank,
// GENE, blank, generatetranZ. Each table is sized one past its count, so element i sits at index
// i.
void ReadSdata(store::PetriNet& net, LineReader& in) {
  char sep = ' ';
  net.PlaceCount = in.Header("PLACE", sep, true);
  net.Places.assign(Ix(net.PlaceCount) + 1, store::Place{});
  // Place-listed arcs name transitions, whose count comes later.
  struct Pending {
    std::int32_t arc;
    std::size_t line;
    std::int32_t value;
  };
  std::vector<Pending> pending;
  for (std::int32_t i = 1; i <= net.PlaceCount; ++i) {
    const std::vector<std::string_view> pieces = Pieces(in.Next("PLACE の行"), sep);
    store::Place& p = net.Places[Ix(i)];
    std::size_t k = 0;
    for (;; ++k) {
      if (k >= pieces.size()) in.Fail("PLACE の行の出力リストが -1 で終わっていません。");
      if (pieces[k] == "-1") break;
      const std::int32_t v = in.Whole32(pieces[k]);
      AddArc(net, kPlaceKind, i, kTranKind, 0, -1);
      pending.push_back({net.ArcCount, in.LineNo(), v});
    }
    // After the -1 come the delay and the flag, for example "3 7 -1 2.5 0" for two outputs, delay
    // 2.5 and flag 0.
    if (k + 2 >= pieces.size()) in.Fail("PLACE の行に遅延時間とフラグがありません。");
    p.Delay = in.Single(pieces[k + 1]);
    p.PlaceFlag = in.Whole16(pieces[k + 2]);
    p.Visible = -1;
    p.AuxValue = -1;
    // Pieces are never empty, so front() is safe. A piece starting with '/' ends the values. A "0"
    // makes the place hidden, and any other piece is followed by the aux value.
    if (k + 3 < pieces.size() && pieces[k + 3].front() != '/') {
      if (pieces[k + 3] == "0") {
        p.Visible = 0;
      } else if (k + 4 < pieces.size() && pieces[k + 4].front() != '/') {
        p.AuxValue = in.Whole32(pieces[k + 4]);
      }
    }
    p.GeneRate = -1.0f;
    p.Active = -1;
  }
  in.Skip("end の行");
  in.Skip("空行");
  net.TransitionCount = in.Header("TRAN", sep, true);
  for (const Pending& a : pending) {
    // The transition count is only known here, so a bad number fails now but is reported at the
    // place line it came from.
    if (a.value < 0 || a.value >= net.TransitionCount) {
      in.Fail("トランジション番号 " + common::FormatWhole(a.value) + " に当たる要素がありません。", a.line);
    }
    net.Arcs[Ix(a.arc)].DstNo = a.value + 1;
  }
  net.Transitions.assign(Ix(net.TransitionCount) + 1, store::Transition{});
  for (std::int32_t i = 1; i <= net.TransitionCount; ++i) {
    const std::vector<std::string_view> pieces = Pieces(FieldText(in.Next("TRAN の行")), sep);
    store::Transition& t = net.Transitions[Ix(i)];
    std::size_t k = 0;
    for (;; ++k) {
      if (k >= pieces.size()) in.Fail("TRAN の行の入力リストが -1 で終わっていません。");
      if (pieces[k] == "-1") break;
      // Read in 32 bits: a net of more than 32767 places must read back.
      AddArc(net, kPlaceKind, in.Element(pieces[k], net.PlaceCount, "プレース"), kTranKind, i, 0);
    }
    for (++k;; ++k) {
      if (k >= pieces.size()) in.Fail("TRAN の行の出力リストが -1 で終わっていません。");
      if (pieces[k] == "-1") break;
      AddArc(net, kTranKind, i, kPlaceKind, in.Element(pieces[k], net.PlaceCount, "プレース"), 0);
    }
    if (k + 1 >= pieces.size()) in.Fail("TRAN の行に種類がありません。");
    t.Kind = in.Whole16(pieces[k + 1]);
    t.Visible = -1;
    if (k + 2 < pieces.size() && pieces[k + 2].front() != '/' && pieces[k + 2] == "0") t.Visible = 0;
    // Share 1 starts at 100 and the rest at 0. A generatetranZ line overwrites shares 1 to 5.
    t.BranchShare = {0, 100, 0, 0, 0, 0};
    t.Active = -1;
    t.BarLength = 5;
    t.DrawnBarLength = 5;
  }
  in.Skip("end の行");
  in.Skip("空行");
  net.TokenHeaderCount = in.Header("TOKEN", sep, false);
  bool closed = false;
  // Each line holds place and colour pairs: every pair adds one token to its place, and the place
  // keeps the last colour read. The header count only bounds the lines, and a "-2" must close the
  // section within them.
  for (std::int32_t n = 0; n < net.TokenHeaderCount && !closed; ++n) {
    const std::vector<std::string_view> pieces = Pieces(FieldText(in.Next("TOKEN の行")), sep);
    std::int32_t place = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (pieces[k] == "-2") {
        closed = true;
        break;
      }
      if (k % 2 == 0) {
        place = in.Element(pieces[k], net.PlaceCount, "プレース");
        store::Place& p = net.Places[Ix(place)];
        // Token counts stay within 16 bits.
        if (p.Tokens == 32767) in.Fail("プレースのトークン数が多すぎます。");
        ++p.Tokens;
      } else {
        // -2 would end the section when written back, so only its own text may mean it.
        const std::int16_t colour = in.Whole16(pieces[k]);
        if (colour == -2) in.Fail("トークンの色に -2 は使えません: " + Quoted(pieces[k]));
        net.Places[Ix(place)].TokenColour = colour;
      }
    }
  }
  if (!closed) in.Fail("TOKEN 欄が件数の行数以内に -2 で終わっていません。");
  in.Skip("空行");
  net.GeneCount = in.Header("GENE", sep, true);
  if (net.GeneCount > 0) {
    net.GenePlaces.assign(Ix(net.GeneCount) + 1, 0);
    bool ended = false;
    // The loop allows count + 1 lines for the closing "-1". With count 2, "3 10 0.5", "4 5 1.0"
    // and "-1" make place 4 a generator of 10 at rate 0.5, then place 5 of 5 at rate 1.0. Extra
    // pieces after the rate overwrite it.
    for (std::int32_t j = 1; j <= net.GeneCount + 1 && !ended; ++j) {
      const std::vector<std::string_view> pieces = Pieces(FieldText(in.Next("GENE の行")), sep);
      std::int32_t place = 0;
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k] == "-1") {
          ended = true;
          break;
        }
        if (k == 0) {
          if (j > net.GeneCount) in.Fail("GENE 欄の行が件数より多くあります。");
          place = in.Element(pieces[k], net.PlaceCount, "プレース");
          net.Places[Ix(place)].IsGenerator = -1;
          net.GenePlaces[Ix(j)] = place;
        } else if (k == 1) {
          net.Places[Ix(place)].GeneAmount = in.Whole16(pieces[k]);
          if (net.Places[Ix(place)].GeneAmount == -1) in.Fail("発生数に -1 は使えません: " + Quoted(pieces[k]));
        } else {
          net.Places[Ix(place)].GeneRate = in.Single(pieces[k]);
          if (net.Places[Ix(place)].GeneRate == -1) in.Fail("発生率に -1 は使えません: " + Quoted(pieces[k]));
        }
      }
      // A "-1" after a generator's own values ends the section early; the
      // closing "-1" line that a written file has after it still belongs to it.
      if (ended && !pieces.empty() && pieces.front() != "-1" && in.PeekField(sep) == "-1") in.Skip("GENE 欄の -1");
    }
    if (!ended) in.Fail("GENE 欄が -1 で終わっていません。");
  } else {
    // An empty GENE section still has its "-1" line.
    net.GenePlaces.assign(1, 0);
    in.Skip("GENE 欄の -1");
  }
  in.Skip("空行");
  const std::int32_t count = in.Header("generatetranZ", sep, true);
  // The list keeps within 16 bits.
  if (count > 32767) in.Fail("generatetranZ の件数が大きすぎます。");
  net.GenerateTranZCount = count;
  net.GenerateTranZList.assign(Ix(count) + 1, 0);
  for (std::int32_t j = 1; j <= count; ++j) {
    const std::vector<std::string_view> pieces = Pieces(FieldText(in.Next("generatetranZ の行")), sep);
    if (pieces.size() != 11 && pieces.size() != 6) {
      in.Fail("generatetranZ の行はトランジション番号と5つの分岐確率（番号付きまたは番号なし）で書かれていません。");
    }
    const std::int32_t t = in.Element(pieces[0], net.TransitionCount, "トランジション");
    net.GenerateTranZList[Ix(j)] = t;
    // An 11-piece line alternates labels and values, so step 2 reads pieces 2, 4, 6, 8 and 10. A
    // 6-piece line holds bare values, so step 1 reads pieces 1 to 5. Piece 0 is the transition in
    // both forms.
    const std::size_t step = pieces.size() == 11 ? 2 : 1;
    for (std::size_t k = 1; k <= 5; ++k) {
      net.Transitions[Ix(t)].BranchShare[k] = in.Whole16(pieces[k * step]);
    }
  }
}

std::int32_t Position(const LineReader& in, std::string_view piece) {
  const std::int32_t v = in.Whole32(piece);
  // Rejecting positions outside ±kMaxPosition keeps the end points computed below within 32 bits.
  if (v < -kMaxPosition || v > kMaxPosition) in.Fail("座標が範囲外です: " + Quoted(piece));
  return v;
}

// The header line is skipped. Each place line names its own place, so the lines may come in any
// order, and the last piece from the fourth on becomes the radius.
void ReadNdata(store::PetriNet& net, LineReader& in) {
  in.Skip("PLACE の見出し行");
  for (std::int32_t n = 0; n < net.PlaceCount; ++n) {
    std::string_view line = in.Next("PLACE の行");
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const std::vector<std::string_view> pieces = Pieces(line, SeparatorOf(line) == 0 ? ' ' : SeparatorOf(line));
    if (pieces.size() < 4) in.Fail("PLACE の行に番号・X・Y・半径がそろっていません。");
    store::Place& p = net.Places[Ix(in.Element(pieces[0], net.PlaceCount, "プレース"))];
    p.X = Position(in, pieces[1]);
    p.Y = Position(in, pieces[2]);
    for (std::size_t k = 3; k < pieces.size(); ++k) p.Radius = in.Whole32(pieces[k]);
  }
  // A file with no transitions may end right after the places.
  if (net.TransitionCount == 0 && in.AtEnd()) return;
  in.Skip("空行");
  // Skips any number of blank lines and takes the first non-empty one as the TRAN header.
  while (true) {
    const std::string_view line = in.Next("TRAN の見出し行");
    if (!line.empty()) break;
  }
  for (std::int32_t n = 0; n < net.TransitionCount; ++n) {
    std::string_view line = in.Next("TRAN の行");
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const std::vector<std::string_view> pieces = Pieces(line, SeparatorOf(line) == 0 ? ' ' : SeparatorOf(line));
    if (pieces.size() < 4) in.Fail("TRAN の行に番号・X・Y・角度がそろっていません。");
    store::Transition& t = net.Transitions[Ix(in.Element(pieces[0], net.TransitionCount, "トランジション"))];
    t.X = Position(in, pieces[1]);
    t.Y = Position(in, pieces[2]);
    // As with the radius, the last piece from the fourth on is the angle.
    for (std::size_t k = 3; k < pieces.size(); ++k) t.AngleDeg = in.Whole32(pieces[k]);
    const double r = t.AngleDeg * kPi / 180;
    const double h = t.BarLength / 2.0;
    // The ends lie half a bar length either side of the centre along the angle. With the bar
    // length of 5 set by ReadSdata, angle 0 and centre (100, 50), they are near x 102.5 and 97.5.
    // A negative angle swaps which end is End1.
    const std::int32_t ax = Round32(t.X + h * std::cos(r)), ay = Round32(t.Y + h * std::sin(r));
    const std::int32_t bx = Round32(t.X - h * std::cos(r)), by = Round32(t.Y - h * std::sin(r));
    if (r >= 0) {
      t.End1X = ax, t.End1Y = ay, t.End2X = bx, t.End2Y = by;
    } else {
      t.End1X = bx, t.End1Y = by, t.End2X = ax, t.End2Y = ay;
    }
  }
}

}  // namespace

// Builds into a fresh net and moves it into `net` only when both files have read through. Any
// DataFileError thrown on the way leaves the caller's net as it was.
void ParseNet(store::PetriNet& net, std::string_view sdata, const fs::path& sdataName, std::string_view ndata,
              const fs::path& ndataName) {
  store::PetriNet fresh;
  ClearNet(fresh);
  LineReader s(sdata, sdataName);
  ReadSdata(fresh, s);
  LineReader n(ndata, ndataName);
  ReadNdata(fresh, n);
  RecomputeArcs(fresh);
  net = std::move(fresh);
}

}  // namespace petri
