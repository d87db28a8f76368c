// The ".Sdata" (structure) and ".Ndata" (layout) texts of a Petri net: the
// writer and the reader. Element numbers are 0-based in the files. Both texts
// are plain ASCII with CR LF after every line.
//
// The reader checks everything it takes from a file: a count may not announce
// more lines than the file has, every element number must name an element of
// its table, numbers must fit their fields, the TOKEN section must close with
// "-2" within its counted lines. A file that breaks a rule is refused with a
// store::DataFileError naming the file and line, and the net is left as it was.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/opening_notes.h"
#include "platform/system/parallel.h"
#include "store/petri_records.h"

namespace petri {

// TokenHeaderCount: the smallest of 100, 1000, 10000 ... above the number of
// TOKEN lines the writer writes (all tokens, generator places included), so
// the TOKEN section with its closing "-2" always fits in the counted lines.
std::int32_t TokenHeaderFor(const store::PetriNet& net);

// The section counts the ".Sdata" text announces: TOKEN (TokenHeaderFor),
// GENE (generator places) and generatetranZ (routing transitions).
struct SdataCounts {
  std::int32_t TokenHeaderCount = 0;
  std::int32_t GeneCount = 0;
  std::int32_t GenerateTranZCount = 0;
};
SdataCounts CountSdata(const store::PetriNet& net);

// The ".Sdata" text. Stores TokenHeaderCount, GeneCount and GenerateTranZCount
// in the net first, as the writer announces them.
std::string FormatSdata(store::PetriNet& net);

// The same text for a net left as it is; `counts` gets the counts it announces
// (CountSdata(net)), counted while the text is formatted.
std::string FormatSdata(const store::PetriNet& net, SdataCounts& counts);

// The ".Ndata" text.
std::string FormatNdata(const store::PetriNet& net);

// A text made in parts of a few hundred kilobytes, taken in order, each as
// soon as it is made: a file is written from its first parts while the next
// ones are formatted on the work threads (a part no thread has begun is made
// by the taker). Only a few parts are under way at once, ahead of the one
// taken, each made into the memory of a part already taken: a large text is
// written without tens of megabytes of memory fresh from the system, whose
// every page costs a fault the first time it is touched (on a virtual machine
// that backs its memory on demand, several times the write of its bytes). The
// net it is made from must stay as it is until the text is let go of, which
// waits for the parts under way.
class TextInParts {
 public:
  TextInParts() = default;
  TextInParts(TextInParts&&) noexcept = default;
  TextInParts& operator=(TextInParts&&) noexcept = default;
  ~TextInParts() = default;

  // The next part, valid until the next call; nothing once every part was
  // taken. Rethrows what the making of the part threw.
  std::optional<std::string_view> Next();
  // The parts not taken yet, joined.
  std::string Rest();

  // Makes a part into the memory of `buffer` (its contents replaced) and
  // returns it.
  using Maker = std::function<std::string(std::string buffer)>;

 private:
  friend TextInParts StartSdata(const store::PetriNet& net, SdataCounts& counts);
  friend TextInParts StartNdata(const store::PetriNet& net);

  // Starts the parts up to the one `ahead` places after the next to be taken.
  void StartAhead(std::size_t ahead);

  // The makers of the parts, or the task that makes them.
  std::shared_ptr<const std::vector<Maker>> makers_;
  platform::Task<std::shared_ptr<const std::vector<Maker>>> making_;
  std::deque<platform::Task<std::string>> running_;  // started and not taken, in order
  std::size_t started_ = 0;
  std::vector<std::string> spare_;  // the memory of the parts taken, for the next ones
  std::string current_;
};

// The ".Sdata" text of FormatSdata(net, counts) in parts; `counts` (which
// must outlive the text) is set once the last part was taken. The arc lists
// its lines need are gathered on the work threads from the call on (a large
// net has hundreds of thousands of arcs): the first part waits for them.
TextInParts StartSdata(const store::PetriNet& net, SdataCounts& counts);
// The ".Ndata" text of FormatNdata in parts.
TextInParts StartNdata(const store::PetriNet& net);

// Reads the two texts into a fresh net (the names are used in messages only)
// and recomputes every arc's end points. Replaces `net` only on success.
void ParseNet(store::PetriNet& net, std::string_view sdata, const std::filesystem::path& sdataName,
              std::string_view ndata, const std::filesystem::path& ndataName);

// Finishes (or undoes) an interrupted save of the stem's folder first, then
// reads <stem>.Sdata and <stem>.Ndata (ReadPetriNet for the state folder,
// ReadExistingPetriNet for a chosen net) while the folder is held: the
// folder's opening alone (store::Opening, OpeningScope::FolderAlone). Returns
// the leftovers that opening met, for the window to tell. Throws
// store::DataFileError for a missing, unreadable or malformed file, or a
// folder that cannot be held (with the opening's message); `net` is then
// unchanged.
platform::OpeningNotes ReadNetFiles(store::PetriNet& net, const std::filesystem::path& stem);
// The same for a net that may not have been saved: once the folder is
// recovered, the files are read only when <stem>.Sdata and <stem>.Ndata both
// are regular files.
struct SavedNetFiles {
  bool read = false;  // both files were there and were read
  platform::OpeningNotes notes;
};
SavedNetFiles ReadSavedNetFiles(store::PetriNet& net, const std::filesystem::path& stem);

// <stem> + suffix, appended as text (the stem may contain dots).
std::filesystem::path WithSuffix(const std::filesystem::path& stem, std::string_view suffix);

// The existing file <stem> + suffix, the suffix compared in any ASCII letter
// case (".SData" is found for ".Sdata"); <stem> + suffix itself when there is
// none.
std::filesystem::path ResolveSuffix(const std::filesystem::path& stem, std::string_view suffix);

}  // namespace petri
