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
#include "platform/files.h"
#include "platform/parallel.h"
#include "store/data_files.h"

namespace petri {

namespace fs = std::filesystem;
using store::kPlaceKind;
using store::kTranKind;

namespace {

std::size_t Ix(std::int32_t n) { return static_cast<std::size_t>(n); }

// Positions beyond this cannot come from a background picture; the bound keeps
// every derived end point and arrow head inside 32 bits.
constexpr std::int32_t kMaxPosition = 100000000;

}  // namespace

fs::path WithSuffix(const fs::path& stem, std::string_view suffix) {
  fs::path p = stem;
  p += fs::path(std::string(suffix));
  return p;
}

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
  const fs::path folder = stem.has_parent_path() ? stem.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (candidate.size() == name.size() && lower(candidate) == lower(name) &&
        candidate.compare(0, name.size() - suffix.size(), name, 0, name.size() - suffix.size()) == 0) {
      return it->path();
    }
  }
  return exact;
}

// ================================================================ writer ====

std::int32_t TokenHeaderFor(const store::PetriNet& net) {
  std::int64_t tokens = 0;
  for (std::int32_t p = 1; p <= net.PlaceCount; ++p) {
    if (net.Places[Ix(p)].Tokens > 0) tokens += net.Places[Ix(p)].Tokens;
  }
  std::int64_t header = 100;
  while (header <= tokens) header *= 10;
  return static_cast<std::int32_t>(header);
}

namespace {

// The records a count announces; none for a count below 1.
std::size_t Held(std::int32_t count) { return count > 0 ? Ix(count) : 0; }

// The writer builds texts of hundreds of thousands of short lines (the net of
// a large district): the pieces of a line go into a buffer without the checks
// of a string append each, and the buffer joins the text in large blocks.
class TextWriter {
 public:
  explicit TextWriter(std::size_t room = 0) { text_.reserve(room); }

  TextWriter& Put(std::string_view piece) {
    Room(piece.size());
    if (piece.size() > sizeof buffer_) {
      text_.append(piece);  // larger than the buffer: goes on its own
      return *this;
    }
    end_ = std::copy(piece.begin(), piece.end(), end_);
    return *this;
  }
  TextWriter& Whole(std::int64_t value) {
    Room(kWholeChars);
    end_ = std::to_chars(end_, end_ + kWholeChars, value).ptr;
    return *this;
  }
  // The text written; the writer is done with it.
  std::string Text() {
    Flush();
    return std::move(text_);
  }

 private:
  static constexpr std::size_t kWholeChars = 20;  // "-9223372036854775808"
  void Room(std::size_t chars) {
    if (static_cast<std::size_t>(buffer_ + sizeof buffer_ - end_) < chars) Flush();
  }
  void Flush() {
    text_.append(buffer_, end_);
    end_ = buffer_;
  }
  std::string text_;
  char buffer_[std::size_t{1} << 14];
  char* end_ = buffer_;
};

// FormatSingle of the values met, most recent first: places share a handful
// of delays and rates, and finding the shortest text is the costly part.
class SingleTexts {
 public:
  const std::string& Of(float value) {
    if (!valid_ || std::memcmp(&value, &last_, sizeof value) != 0) {
      last_ = value;
      text_ = common::FormatSingle(value);
      valid_ = true;
    }
    return text_;
  }

 private:
  bool valid_ = false;
  float last_ = 0;
  std::string text_;
};

// A text in parts, joined in order.
using TextParts = std::vector<std::string>;

// The lines of elements 1 .. count, written by `line(out, singles, element)`
// (`singles` the texts of the part's single-precision values), after `head`
// and before `tail`, in parts; `room` is about the characters of all the
// lines. A large count is written in several parts at once on the work threads.
template <class Line>
TextParts ElementLines(std::int32_t count, std::string_view head, std::string_view tail, std::size_t room,
                       const Line& line) {
  constexpr std::int32_t kPartLines = 16384;
  const std::size_t parts = count > kPartLines ? std::min<std::size_t>(Ix(count / kPartLines), 8) : 1;
  TextParts texts(parts);
  platform::RunTogether(parts, [&](std::size_t part) {
    const auto bound = [&](std::size_t k) {
      return static_cast<std::int32_t>(std::int64_t{count} * static_cast<std::int64_t>(k) /
                                       static_cast<std::int64_t>(parts)) +
             1;
    };
    TextWriter out(room / parts + room / 8);
    SingleTexts singles;
    if (part == 0) out.Put(head);
    for (std::int32_t e = bound(part); e < bound(part + 1); ++e) line(out, singles, e);
    if (part + 1 == parts) out.Put(tail);
    texts[part] = out.Text();
  });
  return texts;
}

// One kind of arc list of the ".Sdata" lines: the arcs are added in arc
// order with the element whose line lists them and the number written there
// (the far end's, 1-based here, 0-based in the file); Group then sorts them by
// element, keeping that order, into a compressed row table (element e's
// entries are values[first[e] .. first[e + 1])).
class ArcLists {
 public:
  explicit ArcLists(std::int32_t arcs) { entries_.reserve(Held(arcs)); }
  void Add(std::int32_t element, std::int32_t number) { entries_.push_back({element, number}); }

  void Group(std::int32_t elements) {
    first_.assign(Held(elements) + 2, 0);
    for (const Entry& e : entries_) ++first_[Ix(e.element) + 1];
    for (std::size_t e = 1; e < first_.size(); ++e) first_[e] += first_[e - 1];
    values_.resize(entries_.size());
    std::vector<std::int32_t> next(first_.begin(), first_.end() - 1);
    for (const Entry& e : entries_) values_[Ix(next[Ix(e.element)]++)] = e.number;
    entries_.clear();
    entries_.shrink_to_fit();
  }

  // " n" for each entry of `element`.
  void Write(TextWriter& out, std::int32_t element) const {
    for (std::int32_t i = first_[Ix(element)]; i < first_[Ix(element) + 1]; ++i)
      out.Put(" ").Whole(std::int64_t{values_[Ix(i)]} - 1);
  }

 private:
  struct Entry {
    std::int32_t element;
    std::int32_t number;
  };
  std::vector<Entry> entries_;
  std::vector<std::int32_t> first_;
  std::vector<std::int32_t> values_;
};

// The PLACE section, each place's line listing the arcs leaving it.
TextParts PlaceSection(const store::PetriNet& net) {
  ArcLists placeOut(net.ArcCount);
  for (std::int32_t k = 1; k <= net.ArcCount; ++k) {
    const store::Arc& a = net.Arcs[Ix(k)];
    if (a.ArcKind == -1 && a.SrcKind == kPlaceKind && a.SrcNo >= 1 && a.SrcNo <= net.PlaceCount)
      placeOut.Add(a.SrcNo, a.DstNo);
  }
  placeOut.Group(net.PlaceCount);
  const std::string head = "PLACE " + std::to_string(net.PlaceCount) + "\r\n";
  return ElementLines(
      net.PlaceCount, head, "end\r\n\r\n", 24 * Held(net.PlaceCount) + 8 * Held(net.ArcCount),
      [&](TextWriter& out, SingleTexts& delays, std::int32_t p) {
        const store::Place& pl = net.Places[Ix(p)];
        placeOut.Write(out, p);
        out.Put(" -1 ").Put(delays.Of(pl.Delay)).Put(" ").Whole(pl.PlaceFlag).Put(" / PLACE ").Whole(p - 1).Put("\r\n");
      });
}

// The TRAN section: each transition's line lists the arcs into it and those
// out of it.
TextParts TranSection(const store::PetriNet& net) {
  ArcLists tranIn(net.ArcCount), tranOut(net.ArcCount);
  for (std::int32_t k = 1; k <= net.ArcCount; ++k) {
    const store::Arc& a = net.Arcs[Ix(k)];
    if (a.ArcKind != 0) continue;
    if (a.DstKind == kTranKind && a.DstNo >= 1 && a.DstNo <= net.TransitionCount) tranIn.Add(a.DstNo, a.SrcNo);
    if (a.SrcKind == kTranKind && a.SrcNo >= 1 && a.SrcNo <= net.TransitionCount &&
        !(a.DstKind == kTranKind && a.DstNo == a.SrcNo)) {
      tranOut.Add(a.SrcNo, a.DstNo);
    }
  }
  tranIn.Group(net.TransitionCount);
  tranOut.Group(net.TransitionCount);
  const std::string head = "TRAN " + std::to_string(net.TransitionCount) + "\r\n";
  return ElementLines(net.TransitionCount, head, "end\r\n\r\n",
                      40 * Held(net.TransitionCount) + 4 * Held(net.ArcCount) + 32,
                      [&](TextWriter& out, SingleTexts&, std::int32_t t) {
                        tranIn.Write(out, t);
                        out.Put(" -1 ");
                        tranOut.Write(out, t);
                        out.Put(" -1 ").Whole(net.Transitions[Ix(t)].Kind).Put(" / TRAN ").Whole(t - 1).Put("\r\n");
                      });
}

// The TOKEN, GENE and generatetranZ sections.
std::string TokenSections(const store::PetriNet& net, const SdataCounts& counts) {
  TextWriter out;
  out.Put("TOKEN ").Whole(counts.TokenHeaderCount).Put("\r\n");
  std::string line;
  for (std::int32_t p = 1; p <= net.PlaceCount; ++p) {
    const store::Place& pl = net.Places[Ix(p)];
    if (pl.Tokens <= 0) continue;
    line = ' ' + std::to_string(p - 1) + ' ' + std::to_string(pl.IsGenerator != 0 ? 0 : pl.TokenColour) + "\r\n";
    for (int k = 0; k < pl.Tokens; ++k) out.Put(line);
  }
  out.Put("-2\r\n\r\nGENE ").Whole(counts.GeneCount).Put("\r\n");
  SingleTexts rates;
  for (std::int32_t p = 1; p <= net.PlaceCount; ++p) {
    const store::Place& pl = net.Places[Ix(p)];
    if (pl.IsGenerator == -1)
      out.Put(" ").Whole(p - 1).Put(" ").Whole(pl.GeneAmount).Put(" ").Put(rates.Of(pl.GeneRate)).Put("\r\n");
  }
  out.Put("-1\r\n\r\ngeneratetranZ ").Whole(counts.GenerateTranZCount).Put("\r\n");
  for (std::int32_t t = 1; t <= net.TransitionCount; ++t) {
    const store::Transition& tr = net.Transitions[Ix(t)];
    if (tr.Kind != 1) continue;
    out.Put(" ").Whole(t - 1);
    for (int k = 1; k <= 5; ++k) out.Put(" ").Whole(k).Put(" ").Whole(tr.BranchShare[Ix(k)]);
    out.Put("\r\n");
  }
  return out.Text();
}

}  // namespace

SdataCounts CountSdata(const store::PetriNet& net) {
  SdataCounts c;
  c.TokenHeaderCount = TokenHeaderFor(net);
  for (std::int32_t p = 1; p <= net.PlaceCount; ++p) c.GeneCount += net.Places[Ix(p)].IsGenerator == -1 ? 1 : 0;
  for (std::int32_t t = 1; t <= net.TransitionCount; ++t) c.GenerateTranZCount += net.Transitions[Ix(t)].Kind == 1;
  return c;
}

std::string FormatSdata(store::PetriNet& net) {
  SdataCounts counts;
  std::string text = FormatSdata(std::as_const(net), counts);
  net.TokenHeaderCount = counts.TokenHeaderCount;
  net.GeneCount = counts.GeneCount;
  net.GenerateTranZCount = counts.GenerateTranZCount;
  return text;
}

std::vector<std::string> FormatSdataParts(const store::PetriNet& net, SdataCounts& counts) {
  // The TRAN and the token sections (counted first) run on the work threads
  // while the PLACE section is formatted here (here too when no thread takes
  // them); their parts follow in file order. A running task is waited for on
  // a throw.
  auto tran = platform::StartTask([&net] { return TranSection(net); });
  auto tokens = platform::StartTask([&net, &counts] { return TokenSections(net, counts = CountSdata(net)); });
  TextParts parts = PlaceSection(net);
  for (std::string& part : tran.Get()) parts.push_back(std::move(part));
  parts.push_back(tokens.Get());
  return parts;
}

std::string FormatSdata(const store::PetriNet& net, SdataCounts& counts) {
  const std::vector<std::string> parts = FormatSdataParts(net, counts);
  // Joined once, into a text of the exact size.
  std::size_t size = 0;
  for (const std::string& part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (const std::string& part : parts) out += part;
  return out;
}

std::string FormatNdata(const store::PetriNet& net) {
  TextWriter out(32 * (Held(net.PlaceCount) + Held(net.TransitionCount)) + 128);
  out.Put("PLACE absolute position x, y radius\r\n");
  for (std::int32_t p = 1; p <= net.PlaceCount; ++p) {
    const store::Place& pl = net.Places[Ix(p)];
    out.Whole(p - 1).Put(" ").Whole(pl.X).Put(" ").Whole(pl.Y).Put(" ").Whole(pl.Radius).Put("\r\n");
  }
  out.Put("\r\nTRAN absolute position x,y angle\r\n");
  for (std::int32_t t = 1; t <= net.TransitionCount; ++t) {
    const store::Transition& tr = net.Transitions[Ix(t)];
    out.Whole(t - 1).Put(" ").Whole(tr.X).Put(" ").Whole(tr.Y).Put(" ").Whole(tr.AngleDeg).Put("\r\n");
  }
  return out.Text();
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
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The pieces of a line split at `sep`; empty pieces are skipped, and with a tab
// separator the blanks around a piece are dropped.
std::vector<std::string_view> Pieces(std::string_view line, char sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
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
  const std::size_t comma = line.find(',');
  return comma == std::string_view::npos ? line : line.substr(0, comma);
}

std::string Quoted(std::string_view piece) {
  std::string text(piece.substr(0, 40));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return "「" + text + (piece.size() > 40 ? "…" : "") + "」";
}

class LineReader {
 public:
  LineReader(std::string_view text, fs::path file) : lines_(SplitLines(text)), file_(std::move(file)) {}

  [[noreturn]] void Fail(const std::string& problem, std::size_t lineNo = 0) const {
    throw store::DataFileError(file_, problem, static_cast<std::int64_t>(lineNo == 0 ? current_ : lineNo));
  }

  bool AtEnd() const { return next_ >= lines_.size(); }
  std::size_t Remaining() const { return lines_.size() - next_; }
  std::size_t LineNo() const { return current_; }

  std::string_view Next(const char* what) {
    if (AtEnd()) {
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
    const std::int32_t count = Whole32(pieces.back());
    if (count < 0) Fail(std::string(name) + " の件数が負の値です。");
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
    if (k + 2 >= pieces.size()) in.Fail("PLACE の行に遅延時間とフラグがありません。");
    p.Delay = in.Single(pieces[k + 1]);
    p.PlaceFlag = in.Whole16(pieces[k + 2]);
    p.Visible = -1;
    p.AuxValue = -1;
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
    t.BranchShare = {0, 100, 0, 0, 0, 0};
    t.Active = -1;
    t.BarLength = 5;
    t.DrawnBarLength = 5;
  }
  in.Skip("end の行");
  in.Skip("空行");
  net.TokenHeaderCount = in.Header("TOKEN", sep, false);
  bool closed = false;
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
    net.GenePlaces.assign(1, 0);
    in.Skip("GENE 欄の -1");
  }
  in.Skip("空行");
  const std::int32_t count = in.Header("generatetranZ", sep, true);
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
    const std::size_t step = pieces.size() == 11 ? 2 : 1;
    for (std::size_t k = 1; k <= 5; ++k) {
      net.Transitions[Ix(t)].BranchShare[k] = in.Whole16(pieces[k * step]);
    }
  }
}

std::int32_t Position(const LineReader& in, std::string_view piece) {
  const std::int32_t v = in.Whole32(piece);
  if (v < -kMaxPosition || v > kMaxPosition) in.Fail("座標が範囲外です: " + Quoted(piece));
  return v;
}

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
  if (net.TransitionCount == 0 && in.AtEnd()) return;
  in.Skip("空行");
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
    for (std::size_t k = 3; k < pieces.size(); ++k) t.AngleDeg = in.Whole32(pieces[k]);
    const double r = t.AngleDeg * kPi / 180;
    const double h = t.BarLength / 2.0;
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
