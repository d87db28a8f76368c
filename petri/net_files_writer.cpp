// The writer of the ".Sdata" and ".Ndata" texts (their reader is in
// net_files.cpp): the lines of a large net are formatted in parts at once on
// the work threads, and taken in order as they are made.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/number.h"
#include "petri/net_files.h"
#include "platform/parallel.h"

namespace petri {

using store::kPlaceKind;
using store::kTranKind;

namespace {

std::size_t Ix(std::int32_t n) { return static_cast<std::size_t>(n); }

}  // namespace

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
    // The numbers of a net are mostly small and never negative: those are
    // written here two digits at a time, the same digits as to_chars.
    if (value >= 0 && value < kSmall) {
      end_ = Small(end_, static_cast<std::uint32_t>(value));
    } else {
      end_ = std::to_chars(end_, end_ + kWholeChars, value).ptr;
    }
    return *this;
  }
  // The text written; the writer is done with it.
  std::string Text() {
    Flush();
    return std::move(text_);
  }

 private:
  static constexpr std::size_t kWholeChars = 20;  // "-9223372036854775808"
  static constexpr std::int64_t kSmall = 100000000;

  // `value` (below kSmall) in decimal digits at `out`; returns their end.
  static char* Small(char* out, std::uint32_t value) {
    static constexpr char kPairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
        "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
    const int digits = value < 10         ? 1
                       : value < 100      ? 2
                       : value < 1000     ? 3
                       : value < 10000    ? 4
                       : value < 100000   ? 5
                       : value < 1000000  ? 6
                       : value < 10000000 ? 7
                                          : 8;
    char* const end = out + digits;
    char* p = end;
    while (value >= 100) {
      const std::uint32_t pair = value % 100;
      value /= 100;
      p -= 2;
      std::memcpy(p, kPairs + 2 * pair, 2);
    }
    if (value >= 10) {
      std::memcpy(p - 2, kPairs + 2 * value, 2);
    } else {
      p[-1] = static_cast<char>('0' + value);
    }
    return end;
  }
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

// FormatSingle of the values met: the places of a net share a few dozen
// delays and rates, in no order, and finding the shortest text is the costly
// part. Each value's text is kept in a slot chosen by its bits, until another
// value that falls in the same slot takes it.
class SingleTexts {
 public:
  const std::string& Of(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = slots_[(bits * 2654435761u) >> (32 - kSlotBits)];
    if (!slot.filled || slot.bits != bits) {
      slot.text = common::FormatSingle(value);
      slot.bits = bits;
      slot.filled = true;
    }
    return slot.text;
  }

 private:
  static constexpr int kSlotBits = 8;
  struct Slot {
    bool filled = false;
    std::uint32_t bits = 0;
    std::string text;
  };
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};

// A text's parts, in order, under way on the work threads.
using Parts = std::vector<platform::Task<std::string>>;

// Starts the lines of elements 1 .. count, after `head` and before `tail`, as
// the next parts of `text`; `room` is about the characters of all the lines. A
// large count is cut into several parts. Each part calls makeLine() first for
// the writer of its lines, `line(out, singles, element)` (`singles` the texts
// of the part's single-precision values). `makeLine` is copied into every
// part: what it refers to must outlive them.
template <class MakeLine>
void StartLines(Parts& text, std::int32_t count, std::string_view head, std::string_view tail, std::size_t room,
                const MakeLine& makeLine) {
  constexpr std::int32_t kPartLines = 16384;
  constexpr std::size_t kMostParts = 8;
  const std::size_t parts = count > kPartLines ? std::min<std::size_t>(Ix(count / kPartLines), kMostParts) : 1;
  const auto bound = [&](std::size_t k) {
    return static_cast<std::int32_t>(std::int64_t{count} * static_cast<std::int64_t>(k) /
                                     static_cast<std::int64_t>(parts)) +
           1;
  };
  for (std::size_t part = 0; part < parts; ++part) {
    text.push_back(platform::StartTask(
        [makeLine, from = bound(part), to = bound(part + 1), head = std::string(part == 0 ? head : std::string_view()),
         tail = std::string(part + 1 == parts ? tail : std::string_view()), room = room / parts + room / 8] {
          const auto line = makeLine();
          TextWriter out(room);
          SingleTexts singles;
          out.Put(head);
          for (std::int32_t e = from; e < to; ++e) line(out, singles, e);
          out.Put(tail);
          return out.Text();
        }));
  }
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

// The arcs each place's line lists: those leaving it.
ArcLists PlaceOutLists(const store::PetriNet& net) {
  ArcLists placeOut(net.ArcCount);
  for (std::int32_t k = 1; k <= net.ArcCount; ++k) {
    const store::Arc& a = net.Arcs[Ix(k)];
    if (a.ArcKind == -1 && a.SrcKind == kPlaceKind && a.SrcNo >= 1 && a.SrcNo <= net.PlaceCount)
      placeOut.Add(a.SrcNo, a.DstNo);
  }
  placeOut.Group(net.PlaceCount);
  return placeOut;
}

// The arcs each transition's line lists: those into it, and those out of it.
struct TranLists {
  ArcLists in, out;
};
TranLists TransitionLists(const store::PetriNet& net) {
  TranLists lists{ArcLists(net.ArcCount), ArcLists(net.ArcCount)};
  for (std::int32_t k = 1; k <= net.ArcCount; ++k) {
    const store::Arc& a = net.Arcs[Ix(k)];
    if (a.ArcKind != 0) continue;
    if (a.DstKind == kTranKind && a.DstNo >= 1 && a.DstNo <= net.TransitionCount) lists.in.Add(a.DstNo, a.SrcNo);
    if (a.SrcKind == kTranKind && a.SrcNo >= 1 && a.SrcNo <= net.TransitionCount &&
        !(a.DstKind == kTranKind && a.DstNo == a.SrcNo)) {
      lists.out.Add(a.SrcNo, a.DstNo);
    }
  }
  lists.in.Group(net.TransitionCount);
  lists.out.Group(net.TransitionCount);
  return lists;
}

// What the parts of a section share, made by the first part that needs it
// while the others wait for it (made again by the next when that throws).
template <class T>
class MadeOnce {
 public:
  template <class Make>
  const T& Get(const Make& make) {
    const std::lock_guard hold(mutex_);
    if (!value_) value_.emplace(make());
    return *value_;
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
};

// The arc lists of the ".Sdata" lines, shared by the parts of its sections.
struct SdataLists {
  explicit SdataLists(const store::PetriNet& net) : net(net) {}
  const store::PetriNet& net;
  MadeOnce<ArcLists> placeOut;
  MadeOnce<TranLists> tran;
};

// The PLACE section, each place's line listing the arcs leaving it.
void StartPlaceSection(Parts& text, const std::shared_ptr<SdataLists>& lists) {
  const store::PetriNet& net = lists->net;
  const std::string head = "PLACE " + std::to_string(net.PlaceCount) + "\r\n";
  StartLines(text, net.PlaceCount, head, "end\r\n\r\n", 24 * Held(net.PlaceCount) + 8 * Held(net.ArcCount), [lists] {
    const store::PetriNet& n = lists->net;
    const ArcLists& placeOut = lists->placeOut.Get([&n] { return PlaceOutLists(n); });
    return [&n, &placeOut](TextWriter& out, SingleTexts& delays, std::int32_t p) {
      const store::Place& pl = n.Places[Ix(p)];
      placeOut.Write(out, p);
      out.Put(" -1 ").Put(delays.Of(pl.Delay)).Put(" ").Whole(pl.PlaceFlag).Put(" / PLACE ").Whole(p - 1);
      out.Put("\r\n");
    };
  });
}

// The TRAN section: each transition's line lists the arcs into it and those
// out of it.
void StartTranSection(Parts& text, const std::shared_ptr<SdataLists>& lists) {
  const store::PetriNet& net = lists->net;
  const std::string head = "TRAN " + std::to_string(net.TransitionCount) + "\r\n";
  StartLines(text, net.TransitionCount, head, "end\r\n\r\n",
             40 * Held(net.TransitionCount) + 4 * Held(net.ArcCount) + 32, [lists] {
               const store::PetriNet& n = lists->net;
               const TranLists& tran = lists->tran.Get([&n] { return TransitionLists(n); });
               return [&n, &tran](TextWriter& out, SingleTexts&, std::int32_t t) {
                 tran.in.Write(out, t);
                 out.Put(" -1 ");
                 tran.out.Write(out, t);
                 out.Put(" -1 ").Whole(n.Transitions[Ix(t)].Kind).Put(" / TRAN ").Whole(t - 1).Put("\r\n");
               };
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

std::optional<std::string_view> TextInParts::Next() {
  current_ = std::string();  // the part taken before is let go of
  if (next_ == parts_.size()) return std::nullopt;
  current_ = parts_[next_++].Get();
  return std::string_view(current_);
}

std::string TextInParts::Rest() {
  std::vector<std::string> texts;
  texts.reserve(parts_.size() - next_);
  std::size_t size = 0;
  while (next_ < parts_.size()) {
    texts.push_back(parts_[next_++].Get());
    size += texts.back().size();
  }
  // Joined once, into a text of the exact size.
  std::string out;
  out.reserve(size);
  for (const std::string& text : texts) out += text;
  return out;
}

TextInParts StartSdata(const store::PetriNet& net, SdataCounts& counts) {
  TextInParts text;
  const auto lists = std::make_shared<SdataLists>(net);
  StartPlaceSection(text.parts_, lists);
  StartTranSection(text.parts_, lists);
  // The counts are taken as the token sections are written, and given once
  // they are.
  text.parts_.push_back(platform::StartTask([&net, &counts] {
    const SdataCounts counted = CountSdata(net);
    std::string sections = TokenSections(net, counted);
    counts = counted;
    return sections;
  }));
  return text;
}

std::string FormatSdata(store::PetriNet& net) {
  SdataCounts counts;
  std::string text = FormatSdata(std::as_const(net), counts);
  net.TokenHeaderCount = counts.TokenHeaderCount;
  net.GeneCount = counts.GeneCount;
  net.GenerateTranZCount = counts.GenerateTranZCount;
  return text;
}

std::string FormatSdata(const store::PetriNet& net, SdataCounts& counts) { return StartSdata(net, counts).Rest(); }

TextInParts StartNdata(const store::PetriNet& net) {
  TextInParts text;
  StartLines(text.parts_, net.PlaceCount, "PLACE absolute position x, y radius\r\n", "\r\n",
             32 * Held(net.PlaceCount) + 64, [&net] {
               return [&net](TextWriter& out, SingleTexts&, std::int32_t p) {
                 const store::Place& pl = net.Places[Ix(p)];
                 out.Whole(p - 1).Put(" ").Whole(pl.X).Put(" ").Whole(pl.Y).Put(" ").Whole(pl.Radius).Put("\r\n");
               };
             });
  StartLines(text.parts_, net.TransitionCount, "TRAN absolute position x,y angle\r\n", "",
             32 * Held(net.TransitionCount) + 64, [&net] {
               return [&net](TextWriter& out, SingleTexts&, std::int32_t t) {
                 const store::Transition& tr = net.Transitions[Ix(t)];
                 out.Whole(t - 1).Put(" ").Whole(tr.X).Put(" ").Whole(tr.Y).Put(" ").Whole(tr.AngleDeg).Put("\r\n");
               };
             });
  return text;
}

std::string FormatNdata(const store::PetriNet& net) { return StartNdata(net).Rest(); }

}  // namespace petri
