/*
 * Decides, key by key, whether a numeric box takes a typed character. Accepts applies the rules by
 * mode, emptiness and caret position. FilterNumericKey adds the key to pass on and the beep. The
 * selection overload first cuts the selected characters out, turning character counts into UTF-8
 * byte offsets, and then judges the key against the shortened text.
 */
#include "platform/texts/key_filter.h"

#include <string>

namespace platform {

namespace {

bool IsDigit(std::int16_t key) { return key >= '0' && key <= '9'; }

// A digit behind the first character is refused while the text begins with 0
// but not with "0." (no leading zeros).
bool LeadingZero(std::string_view text) { return !text.empty() && text[0] == '0' && text.substr(0, 2) != "0."; }

bool Accepts(std::string_view text, int caret, std::string_view mode, std::int16_t key) {
  const bool whole = mode == "1";
  const bool signedWhole = mode == "-1";
  const bool decimal = mode == "1.0";
  if (!whole && !signedWhole && !decimal) {
    return !(IsDigit(key) && !text.empty() && caret > 0 && LeadingZero(text));
  }
  if (text.empty()) {
    if (IsDigit(key) || key == kKeyBackspace) return true;
    if (key == '-') return signedWhole || decimal;
    if (key == '.') return decimal;
    return false;
  }
  // At the front of a non-empty text, only 1-9 may go in, along with a minus in signed whole mode
  // when none is there yet, and Backspace and Enter; decimal mode refuses '-' here.
  if (caret <= 0) {
    if (key >= '1' && key <= '9') return true;
    if (key == '-') return signedWhole && text[0] != '-';
    return key == kKeyBackspace || key == kKeyEnter;
  }
  // With text "0" and caret 1, '7' is refused; with "0.5", it is taken.
  if (IsDigit(key)) return !LeadingZero(text);
  if (key == '.') return decimal && text.find('.') == std::string_view::npos;
  return key == kKeyBackspace || key == kKeyEnter;
}

// Byte offset of character `index` of UTF-8 text (its size when index lies
// at or beyond the end).
std::size_t ByteOffset(std::string_view text, int index) {
  std::size_t at = 0;
  // Each step passes one lead byte and its continuation bytes: in "é1", index 1 gives offset 2.
  for (int k = 0; k < index && at < text.size(); ++k) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;  // continuation bytes
  }
  return at;
}

}  // namespace

KeyDecision FilterNumericKey(std::string_view text, int caret, std::string_view mode, std::int16_t key) {
  KeyDecision d;
  d.accepted = Accepts(text, caret, mode, key);
  d.key = d.accepted ? key : std::int16_t{0};
  d.beep = !d.accepted;
  return d;
}

KeyDecision FilterNumericKey(std::string_view text, int caret, int selectionStart, int selectionLength,
                             std::string_view mode, std::int16_t key) {
  // Control keys (codes below space) and empty or negative selections are judged against the text
  // as it stands.
  if (selectionLength <= 0 || selectionStart < 0 || key < ' ') return FilterNumericKey(text, caret, mode, key);
  const std::size_t from = ByteOffset(text, selectionStart);
  // The end is counted from the selection's start, so the length is in characters as well.
  const std::size_t to = from + ByteOffset(text.substr(from), selectionLength);
  std::string replaced(text.substr(0, from));
  replaced.append(text.substr(to));
  return FilterNumericKey(replaced, selectionStart, mode, key);
}

}  // namespace platform
