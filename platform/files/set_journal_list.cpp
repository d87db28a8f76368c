// The journal's list and its seals (platform/files/set_journal.h): how a list is
// written, which forms are taken, and the one reader of each form.
#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/number.h"
#include "platform/files/set_journal.h"
#include "platform/files/user_key.h"

namespace platform::set_journal {

namespace {

constexpr std::string_view kEndLine = "end\n";
constexpr std::string_view kSealTag = "seal ";

void PutField(std::string& out, std::string_view text) {
  out += ' ';
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// The forms of the sealed texts: the present one (the third's list with the
// staging folders a set supersedes), the third one, the second one (a staged
// folder by its identity alone), and the first one whose seals bound the two
// identities alone.
constexpr std::string_view kJournalForm = "varmo-file-set journal 4";
constexpr std::string_view kThirdJournalForm = "varmo-file-set journal 3";
constexpr std::string_view kSecondJournalForm = "varmo-file-set journal 2";
constexpr std::string_view kEarlierJournalForm = "varmo-file-set journal 1";
constexpr std::string_view kLockForm = "varmo-file-set lock 2";
constexpr std::string_view kEarlierLockForm = "varmo-file-set lock 1";

// Each form of the journal with the name its seal binds, newest first.
struct FormSeal {
  ListForm form;
  std::string_view name;
  bool named;  // the seal binds the staging folder's name too
};
constexpr FormSeal kForms[] = {{ListForm::Present, kJournalForm, true},
                               {ListForm::Third, kThirdJournalForm, true},
                               {ListForm::Second, kSecondJournalForm, true},
                               {ListForm::First, kEarlierJournalForm, false}};

// A seal as SealOf writes it: 64 lower-case hex digits.
constexpr std::size_t kSealSize = 64;

// No stand-in: the end is kEarlierFormsEnd.
constexpr std::int64_t kNoStandIn = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> earlierFormsEnd{kNoStandIn};

// What a seal binds, in the present form (with the staging folder's name) or
// the earlier one.
std::string BindingText(std::string_view form, const Binding& b, bool named = true) {
  std::string text = std::string(form) + "\nfolder " + std::to_string(b.folderDevice) + " " +
                     std::to_string(b.folderInode) + "\nstaging " + std::to_string(b.stagingDevice) + " " +
                     std::to_string(b.stagingInode) + "\n";
  if (named) {
    text += "name";
    PutField(text, b.stagingName);
    text += '\n';
  }
  return text;
}

// A number of a journal field: decimal (at most 20 digits that fit), or
// exactly 16 lower-case hex digits.
bool Number(std::string_view text, unsigned long long& value, bool hex) {
  if (text.empty() || text.size() > (hex ? 16u : 20u) || (hex && text.size() != 16)) return false;
  value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
    const unsigned long long base = hex ? 16 : 10;
    if (value > (~0ULL - digit) / base) return false;
    value = value * base + digit;
  }
  return true;
}

// Reads the fields of one list, in order.
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool AtEndLine() const { return text_.substr(pos_) == kEndLine; }
  char Letter() { return text_[pos_++]; }
  bool LineEnd() {
    if (pos_ >= text_.size() || text_[pos_] != '\n') return false;
    ++pos_;
    return true;
  }
  bool Field(std::string& into) {
    if (pos_ >= text_.size() || text_[pos_] != ' ') return false;
    ++pos_;
    std::size_t len = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && digits < 9) {
      len = len * 10 + static_cast<std::size_t>(text_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    if (digits == 0 || pos_ >= text_.size() || text_[pos_] != ':') return false;
    ++pos_;
    if (text_.size() - pos_ < len) return false;
    into.assign(text_.substr(pos_, len));
    pos_ += len;
    return true;
  }
  bool Value(unsigned long long& value, bool hex) {
    std::string text;
    return Field(text) && Number(text, value, hex);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A staged folder's files, each name once, in the order of their names.
bool ReadFolderFiles(Fields& in, Entry& e) {
  unsigned long long n = 0;
  if (!in.Value(n, false) || n > kMostFolderFiles) return false;
  e.listed = true;
  for (unsigned long long k = 0; k < n; ++k) {
    FolderFile f;
    if (!in.Field(f.name) || !in.Value(f.size, false) || !in.Value(f.hash, true) || !IsBareName(f.name) ||
        (!e.files.empty() && e.files.back().name >= f.name))
      return false;
    e.files.push_back(std::move(f));
  }
  return true;
}

// One change's line past its letter, as `form` writes it.
bool ReadChange(Fields& in, Entry& e, ListForm form) {
  e.recorded = form != ListForm::First;
  if (e.kind == 'D') return in.Field(e.target);
  if (!in.Field(e.staged) || !in.Field(e.target)) return false;
  if (!e.recorded) return true;
  unsigned long long a = 0, b = 0;
  if (!in.Value(a, false) || !in.Value(b, e.kind == 'F')) return false;
  if (e.kind == 'F') {
    e.size = a;
    e.hash = b;
    return true;
  }
  e.identity = Identity{static_cast<dev_t>(a), static_cast<ino_t>(b)};
  return form == ListForm::Second || ReadFolderFiles(in, e);
}

// A superseded staging folder's line past its letter.
bool ReadSuperseded(Fields& in, Superseded& s) {
  unsigned long long device = 0, inode = 0;
  if (!in.Field(s.name) || !in.Value(device, false) || !in.Value(inode, false)) return false;
  s.identity = Identity{static_cast<dev_t>(device), static_cast<ino_t>(inode)};
  // Only a staging folder of the set's own folder.
  return IsBareName(s.name) && OwnerOf(s.name) != 0;
}

std::int64_t EarlierEnd(std::int64_t end) {
  const std::int64_t standIn = earlierFormsEnd.load(std::memory_order_relaxed);
  return standIn == kNoStandIn ? end : standIn;
}

}  // namespace

std::string FormatEntries(const std::vector<Entry>& entries, const std::vector<Superseded>& superseded) {
  std::string text;
  for (const Entry& e : entries) {
    text += e.kind;
    if (e.kind != 'D') PutField(text, e.staged);
    PutField(text, e.target);
    if (e.kind == 'F') {
      PutField(text, std::to_string(e.size));
      PutField(text, common::FormatHex64(e.hash));
    } else if (e.kind == 'R') {
      PutField(text, std::to_string(static_cast<unsigned long long>(e.identity.device)));
      PutField(text, std::to_string(static_cast<unsigned long long>(e.identity.inode)));
      PutField(text, std::to_string(e.files.size()));
      for (const FolderFile& f : e.files) {
        PutField(text, f.name);
        PutField(text, std::to_string(f.size));
        PutField(text, common::FormatHex64(f.hash));
      }
    }
    text += '\n';
  }
  for (const Superseded& s : superseded) {
    text += 'S';
    PutField(text, s.name);
    PutField(text, std::to_string(static_cast<unsigned long long>(s.identity.device)));
    PutField(text, std::to_string(static_cast<unsigned long long>(s.identity.inode)));
    text += '\n';
  }
  text += kEndLine;
  return text;
}

std::optional<List> ParseList(std::string_view text, ListForm form) {
  List out;
  out.form = form;
  Fields in(text);
  while (!in.AtEnd()) {
    if (in.AtEndLine()) return out;
    const char kind = in.Letter();
    if (kind == 'S') {
      // The superseded staging folders follow the changes (the present form only).
      Superseded s;
      if (form != ListForm::Present || !ReadSuperseded(in, s) || !in.LineEnd()) return std::nullopt;
      out.superseded.push_back(std::move(s));
      continue;
    }
    Entry e;
    e.kind = kind;
    if ((kind != 'F' && kind != 'R' && kind != 'D') || !out.superseded.empty() || !ReadChange(in, e, form) ||
        !in.LineEnd())
      return std::nullopt;
    // Every change stays in the set's folder: a target is an entry of it that
    // does not start with a dot, a staged entry one of the staging folder's
    // own (never its journal or lock).
    if (!IsBareName(e.target) || e.target[0] == '.') return std::nullopt;
    if (e.kind != 'D' && (!IsBareName(e.staged) || e.staged[0] == '.')) return std::nullopt;
    out.entries.push_back(std::move(e));
  }
  return std::nullopt;  // no end line
}

std::optional<std::vector<Entry>> ParseEntries(std::string_view text, ListForm form) {
  std::optional<List> list = ParseList(text, form);
  if (!list) return std::nullopt;
  return std::move(list->entries);
}

std::optional<std::vector<Entry>> ParseEntries(std::string_view text, bool recorded) {
  return ParseEntries(text, recorded ? ListForm::Present : ListForm::First);
}

std::string SealedJournal(std::string_view key, const Binding& binding, std::string_view list) {
  std::string text(list);
  text += kSealTag;
  text += SealOf(key, BindingText(kJournalForm, binding) + std::string(list));
  text += '\n';
  return text;
}

std::optional<JournalText> SplitJournal(std::string_view journal) {
  // "<list>seal <hex>\n", the list ending with its end line.
  const std::size_t at = journal.rfind(std::string(kEndLine) + std::string(kSealTag));
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view list = journal.substr(0, at + kEndLine.size());
  std::string_view seal = journal.substr(list.size() + kSealTag.size());
  if (seal.empty() || seal.back() != '\n') return std::nullopt;
  seal.remove_suffix(1);
  return JournalText{std::string(list), std::string(seal)};
}

bool EarlierFormTaken(std::int64_t changed) { return changed < EarlierEnd(kEarlierFormsEnd); }

bool FormTaken(ListForm form, std::int64_t changed) {
  switch (form) {
    case ListForm::First:
      return changed < EarlierEnd(kEarlierFormsEnd);
    case ListForm::Second:
      return changed < EarlierEnd(kSecondFormEnd);
    case ListForm::Third:
    case ListForm::Present:
      break;
  }
  return true;
}

void SetEarlierFormsEndForTesting(std::optional<std::int64_t> end) {
  earlierFormsEnd.store(end.value_or(kNoStandIn), std::memory_order_relaxed);
}

std::optional<List> OpenJournal(std::string_view key, const Binding& binding, std::string_view journal,
                                std::int64_t changed) {
  const std::optional<JournalText> text = SplitJournal(journal);
  if (!text) return std::nullopt;
  for (const FormSeal& f : kForms) {
    if (!FormTaken(f.form, changed) || !SealFits(key, BindingText(f.name, binding, f.named) + text->list, text->seal))
      continue;
    // The seal that fits says the form; its reader alone reads the list.
    return ParseList(text->list, f.form);
  }
  return std::nullopt;
}

bool WellFormed(std::string_view journal, std::int64_t changed) {
  const std::optional<JournalText> text = SplitJournal(journal);
  return text && std::any_of(std::begin(kForms), std::end(kForms), [&](const FormSeal& f) {
           return FormTaken(f.form, changed) && ParseList(text->list, f.form).has_value();
         });
}

std::string LockSeal(std::string_view key, const Binding& binding) {
  return SealOf(key, BindingText(kLockForm, binding));
}

bool LockFits(std::string_view key, const Binding& binding, std::string_view lock, bool earlierTaken) {
  return SealFits(key, BindingText(kLockForm, binding), lock) ||
         (earlierTaken && SealFits(key, BindingText(kEarlierLockForm, binding, false), lock));
}

bool SealShaped(std::string_view text, bool start) {
  if (start ? text.size() > kSealSize : text.size() != kSealSize) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace platform::set_journal
