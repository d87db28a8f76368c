// The writer of the ".Sdata" and ".Ndata" texts (their reader is in
// net_files.cpp): the lines of a large net are formatted in parts at once on
// the work threads, and taken in order as they are made.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/number.h"
#include "petri/net_files.h"
#include "platform/system/parallel.h"

namespace petri {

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
  // Writes into the memory of `buffer`, whose contents go.
  TextWriter(std::string buffer, std::size_t room) : text_(std::move(buffer)) {
    text_.clear();
    text_.reserve(room);
  }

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
    // The numbers of a net are mostly small and never negative: those are
    // written here, the same digits as to_chars, by a few instructions that
    // the lines' loops take in.
    if (value >= 0 && value < kSmall && Left() >= kWholeChars) [[likely]] {
      end_ = Small(end_, static_cast<std::uint32_t>(value));
    } else {
      WholeAside(value);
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
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

  std::size_t Left() const { return static_cast<std::size_t>(buffer_ + sizeof buffer_ - end_); }

  // Any whole number, once the buffer has room for it.
  [[gnu::noinline]] void WholeAside(std::int64_t value) {
    Room(kWholeChars);
    end_ = std::to_chars(end_, end_ + kWholeChars, value).ptr;
  }

  // `value` (below kSmall) in decimal digits at `out`, which has room for
  // eight; returns the end of the digits. Below 100 the value is one or two
  // digits; above, its four or eight digits are made at once, in the order
  // they are stored, and the leading zeros shifted out: no loop.
  static char* Small(char* out, std::uint32_t value) {
    if (value < 100) {
      if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
      }
      std::memcpy(out, kPairs + 2 * value, 2);
      return out + 2;
    }
    if constexpr (std::endian::native != std::endian::little) {
      return std::to_chars(out, out + 8, value).ptr;
    } else {
      const auto pair = [](std::uint32_t n) {
        std::uint16_t two = 0;
        std::memcpy(&two, kPairs + 2 * n, 2);
        return std::uint64_t{two};
      };
      if (value < 10000) {  // three or four digits, from four
        const auto shown =
            static_cast<std::uint32_t>((pair(value / 100) | pair(value % 100) << 16) >> (value < 1000 ? 8 : 0));
        std::memcpy(out, &shown, 4);
        return out + (value < 1000 ? 3 : 4);
      }
      const std::uint32_t high = value / 10000, low = value % 10000;
      const std::uint64_t text =
          pair(high / 100) | pair(high % 100) << 16 | pair(low / 100) << 32 | pair(low % 100) << 48;
      // The count of digits from the bits the value takes (1233 / 4096 is
      // about log10 2), less one below that power of ten.
      static constexpr std::uint32_t kTens[] = {0, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
      const int guess = ((32 - std::countl_zero(value)) * 1233) >> 12;
      const int digits = guess + 1 - (value < kTens[guess] ? 1 : 0);
      const std::uint64_t shown = text >> (8 * (8 - digits));
      std::memcpy(out, &shown, 8);
      return out + digits;
    }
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

// The makers of a text's parts, in order.
using Makers = std::vector<TextInParts::Maker>;

// The characters of a part, about: small enough for the parts under way to
// stay in a few megabytes, large enough for each to be worth a thread.
constexpr std::size_t kPartChars = std::size_t{256} << 10;
constexpr std::size_t kPartRoom = kPartChars + kPartChars / 4;

// Adds the parts of the lines of elements 1 .. count, after `head` and before
// `tail`, to `text`; `room` is about the characters of all the lines, which
// are cut into parts of about kPartChars. Each part calls makeLine() first for
// the writer of its lines, `line(out, singles, element)` (`singles` the texts
// of the part's single-precision values). `makeLine` is copied into every
// part: what it refers to must outlive them.
template <class MakeLine>
void AddLines(Makers& text, std::int32_t count, std::string_view head, std::string_view tail, std::size_t room,
              const MakeLine& makeLine) {
  const std::size_t parts =
      std::clamp<std::size_t>((room + kPartChars - 1) / kPartChars, 1, std::max<std::size_t>(Held(count), 1));
  // The parts of a large text are given the same room, so the memory of one
  // can make any other.
  const std::size_t partRoom =
      parts > 1 ? std::max(kPartRoom, room / parts + room / parts / 4) : room + room / 4 + head.size() + tail.size();
  const auto bound = [&](std::size_t k) {
    return static_cast<std::int32_t>(std::int64_t{count} * static_cast<std::int64_t>(k) /
                                     static_cast<std::int64_t>(parts)) +
           1;
  };
  for (std::size_t part = 0; part < parts; ++part) {
    text.push_back(
        [makeLine, from = bound(part), to = bound(part + 1), head = std::string(part == 0 ? head : std::string_view()),
         tail = std::string(part + 1 == parts ? tail : std::string_view()), room = partRoom](std::string buffer) {
          const auto line = makeLine();
          TextWriter out(std::move(buffer), room);
          SingleTexts singles;
          out.Put(head);
          for (std::int32_t e = from; e < to; ++e) line(out, singles, e);
          out.Put(tail);
          return out.Text();
        });
  }
}

// One kind of arc list of the ".Sdata" lines: the entries of the arcs, in arc
// order, with the element whose line lists them and the number written there
// (the far end's, 1-based here, 0-based in the file), grouped by element,
// keeping that order, into a compressed row table (element e's entries are
// values[first[e] .. first[e + 1])).
class ArcLists {
 public:
  struct Entry {
    std::int32_t element;
    std::int32_t number;
  };
  using Entries = std::vector<Entry>;

  // The entries of `found`, one after the other, grouped for elements
  // 1 .. elements.
  ArcLists(const std::vector<const Entries*>& found, std::int32_t elements) {
    first_.assign(Held(elements) + 2, 0);
    std::size_t entries = 0;
    for (const Entries* part : found) {
      for (const Entry& e : *part) ++first_[Ix(e.element) + 1];
      entries += part->size();
    }
    for (std::size_t e = 1; e < first_.size(); ++e) first_[e] += first_[e - 1];
    values_.resize(entries);
    std::vector<std::int32_t> next(first_.begin(), first_.end() - 1);
    for (const Entries* part : found)
      for (const Entry& e : *part) values_[Ix(next[Ix(e.element)]++)] = e.number;
  }

  // " n" for each entry of `element`.
  void Write(TextWriter& out, std::int32_t element) const {
    for (std::int32_t i = first_[Ix(element)]; i < first_[Ix(element) + 1]; ++i)
      out.Put(" ").Whole(std::int64_t{values_[Ix(i)]} - 1);
  }

 private:
  std::vector<std::int32_t> first_;
  std::vector<std::int32_t> values_;
};

// The arc lists of the ".Sdata" lines: each place's line lists the arcs
// leaving it, each transition's line those into it and those out of it.
struct SdataLists {
  std::optional<ArcLists> placeOut, tranIn, tranOut;
};

// The arc lists of `net`, made at once on the work threads: the arcs, which
// are many and large, are gone through in parts, each part finding its
// entries of the three lists, and the lists are then grouped side by side.
SdataLists GatherLists(const store::PetriNet& net) {
  // The kinds compared as views: of a known length, without a call.
  static constexpr std::string_view kPlace = store::kPlaceKind, kTran = store::kTranKind;
  const auto isKind = [](const std::string& kind, std::string_view name) { return std::string_view(kind) == name; };
  const std::size_t arcs = Held(net.ArcCount);
  constexpr std::size_t kPartArcs = 65536;
  const std::size_t parts =
      std::clamp<std::size_t>(arcs / kPartArcs, 1, static_cast<std::size_t>(platform::WorkThreads()));
  std::vector<std::array<ArcLists::Entries, 3>> found(parts);  // of each part: place out, tran in, tran out
  platform::RunTogether(parts, [&](std::size_t part) {
    const std::size_t from = arcs * part / parts + 1, to = arcs * (part + 1) / parts + 1;
    auto& [placeOut, tranIn, tranOut] = found[part];
    for (ArcLists::Entries* entries : {&placeOut, &tranIn, &tranOut}) entries->reserve(to - from);
    for (std::size_t k = from; k < to; ++k) {
      const store::Arc& a = net.Arcs[k];
      if (a.ArcKind == -1) {
        if (isKind(a.SrcKind, kPlace) && a.SrcNo >= 1 && a.SrcNo <= net.PlaceCount)
          placeOut.push_back({a.SrcNo, a.DstNo});
      } else if (a.ArcKind == 0) {
        if (isKind(a.DstKind, kTran) && a.DstNo >= 1 && a.DstNo <= net.TransitionCount)
          tranIn.push_back({a.DstNo, a.SrcNo});
        if (isKind(a.SrcKind, kTran) && a.SrcNo >= 1 && a.SrcNo <= net.TransitionCount &&
            !(isKind(a.DstKind, kTran) && a.DstNo == a.SrcNo)) {
          tranOut.push_back({a.SrcNo, a.DstNo});
        }
      }
    }
  });
  SdataLists lists;
  platform::RunTogether(3, [&](std::size_t kind) {
    std::vector<const ArcLists::Entries*> entries;
    for (const auto& part : found) entries.push_back(&part[kind]);
    (kind == 0   ? lists.placeOut
     : kind == 1 ? lists.tranIn
                 : lists.tranOut)
        .emplace(entries, kind == 0 ? net.PlaceCount : net.TransitionCount);
  });
  return lists;
}

// The PLACE section, each place's line listing the arcs leaving it.
void AddPlaceSection(Makers& text, const store::PetriNet& net, const std::shared_ptr<const SdataLists>& lists) {
  const std::string head = "PLACE " + std::to_string(net.PlaceCount) + "\r\n";
  AddLines(text, net.PlaceCount, head, "end\r\n\r\n", 24 * Held(net.PlaceCount) + 8 * Held(net.ArcCount),
           [&net, lists] {
             return [&net, &placeOut = *lists->placeOut](TextWriter& out, SingleTexts& delays, std::int32_t p) {
               const store::Place& pl = net.Places[Ix(p)];
               placeOut.Write(out, p);
               out.Put(" -1 ").Put(delays.Of(pl.Delay)).Put(" ").Whole(pl.PlaceFlag).Put(" / PLACE ").Whole(p - 1);
               out.Put("\r\n");
             };
           });
}

// The TRAN section: each transition's line lists the arcs into it and those
// out of it.
void AddTranSection(Makers& text, const store::PetriNet& net, const std::shared_ptr<const SdataLists>& lists) {
  const std::string head = "TRAN " + std::to_string(net.TransitionCount) + "\r\n";
  AddLines(text, net.TransitionCount, head, "end\r\n\r\n", 40 * Held(net.TransitionCount) + 4 * Held(net.ArcCount) + 32,
           [&net, lists] {
             return
                 [&net, &in = *lists->tranIn, &out = *lists->tranOut](TextWriter& line, SingleTexts&, std::int32_t t) {
                   in.Write(line, t);
                   line.Put(" -1 ");
                   out.Write(line, t);
                   line.Put(" -1 ").Whole(net.Transitions[Ix(t)].Kind).Put(" / TRAN ").Whole(t - 1).Put("\r\n");
                 };
           });
}

// The TOKEN, GENE and generatetranZ sections.
std::string TokenSections(const store::PetriNet& net, const SdataCounts& counts, std::string buffer) {
  TextWriter out(std::move(buffer), 0);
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

namespace {

// The parts under way ahead of the one taken: enough to keep the writer of
// the file fed (a part is made several times faster than it is written) while
// the other files of a save are made and written on the other threads.
std::size_t PartsAhead() { return static_cast<std::size_t>(std::max(platform::WorkThreads() / 2, 2)); }

}  // namespace

void TextInParts::StartAhead(std::size_t ahead) {
  const std::size_t taken = started_ - running_.size();
  const std::size_t end = std::min(makers_->size(), taken + 1 + ahead);
  while (started_ < end) {
    std::string buffer;
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
    running_.push_back(platform::StartTask([makers = makers_, k = started_, buffer = std::move(buffer)]() mutable {
      return (*makers)[k](std::move(buffer));
    }));
    ++started_;
  }
}

std::optional<std::string_view> TextInParts::Next() {
  // The part taken before has been written: its memory makes a next one.
  if (current_.capacity() > 0) spare_.push_back(std::move(current_));
  current_ = std::string();
  if (!makers_) {
    if (!making_.Valid()) return std::nullopt;
    makers_ = making_.Get();
  }
  StartAhead(PartsAhead());
  if (running_.empty()) return std::nullopt;
  platform::Task<std::string> part = std::move(running_.front());
  running_.pop_front();
  current_ = part.Get();
  StartAhead(PartsAhead());
  return std::string_view(current_);
}

std::string TextInParts::Rest() {
  std::string out;
  while (const std::optional<std::string_view> part = Next()) out.append(*part);
  return out;
}

TextInParts StartSdata(const store::PetriNet& net, SdataCounts& counts) {
  // The arc lists every line needs are made first, with all the threads
  // there are; then the lines follow in parts, and last the token sections,
  // which end the text (the counts are taken as they are written, and given
  // once they are).
  TextInParts text;
  text.making_ = platform::StartTask([&net, &counts] {
    const auto lists = std::make_shared<const SdataLists>(GatherLists(net));
    auto makers = std::make_shared<Makers>();
    AddPlaceSection(*makers, net, lists);
    AddTranSection(*makers, net, lists);
    makers->push_back([&net, &counts](std::string buffer) {
      const SdataCounts counted = CountSdata(net);
      std::string sections = TokenSections(net, counted, std::move(buffer));
      counts = counted;
      return sections;
    });
    return std::shared_ptr<const Makers>(std::move(makers));
  });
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
  auto makers = std::make_shared<Makers>();
  AddLines(*makers, net.PlaceCount, "PLACE absolute position x, y radius\r\n", "\r\n", 32 * Held(net.PlaceCount) + 64,
           [&net] {
             return [&net](TextWriter& out, SingleTexts&, std::int32_t p) {
               const store::Place& pl = net.Places[Ix(p)];
               out.Whole(p - 1).Put(" ").Whole(pl.X).Put(" ").Whole(pl.Y).Put(" ").Whole(pl.Radius).Put("\r\n");
             };
           });
  AddLines(*makers, net.TransitionCount, "TRAN absolute position x,y angle\r\n", "",
           32 * Held(net.TransitionCount) + 64, [&net] {
             return [&net](TextWriter& out, SingleTexts&, std::int32_t t) {
               const store::Transition& tr = net.Transitions[Ix(t)];
               out.Whole(t - 1).Put(" ").Whole(tr.X).Put(" ").Whole(tr.Y).Put(" ").Whole(tr.AngleDeg).Put("\r\n");
             };
           });
  TextInParts text;
  text.makers_ = std::move(makers);
  return text;
}

std::string FormatNdata(const store::PetriNet& net) { return StartNdata(net).Rest(); }

}  // namespace petri
