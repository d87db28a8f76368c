/*
 * Builds variants of a CSV file, each with one numeric field of one data row replaced by an
 * extreme value, so a reader's handling of every number can be checked. The file is split into CR
 * LF lines and comma fields, the header cells are unquoted and turned into UTF-8 for naming
 * columns, and each variant is joined back the same way.
 */
#include "tests/support/number_sweep.h"

#include <cstddef>

#include "common/number.h"
#include "platform/texts/text.h"

namespace test_support {

namespace {

// A trailing separator yields an empty last part and empty text yields one empty part, so Join
// puts the exact text back; "a,,b" splits into "a", "", "b".
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (std::size_t k = 0; k < parts.size(); ++k) text += (k == 0 ? "" : separator) + parts[k];
  return text;
}

}  // namespace

const std::vector<std::string>& ExtremeNumberTexts() {
  static const std::vector<std::string> texts = {"0",       "-1",         "1E+12",       "-1E+12", "1E+308",
                                                 "-1E+308", "2147483647", "-2147483648", "1E-300", "NaN"};
  return texts;
}

std::vector<NumberChange> NumberChanges(const std::string& bytes, std::int32_t rows) {
  std::vector<NumberChange> changes;
  std::vector<std::string> lines = Split(bytes, "\r\n");
  if (lines.empty()) return changes;
  std::vector<std::string> header = Split(lines[0], ",");
  for (std::string& cell : header) {
    // Header cells lose one pair of surrounding quotes before the CP932 to UTF-8 conversion.
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
    cell = platform::Cp932ToUtf8(cell);
  }
  // Index 0 is the header, so index row is data row `row`; rows past the last line are skipped.
  for (std::int32_t row = 1; row <= rows && static_cast<std::size_t>(row) < lines.size(); ++row) {
    const std::vector<std::string> fields = Split(lines[static_cast<std::size_t>(row)], ",");
    for (std::size_t f = 0; f < fields.size(); ++f) {
      // Only fields that common::ParseNumber accepts get the extreme values.
      if (!common::ParseNumber(fields[f])) continue;
      for (const std::string& text : ExtremeNumberTexts()) {
        std::vector<std::string> changed = fields;
        changed[f] = text;
        // Each variant starts from a fresh copy of every line, so a variant differs from the input
        // in one field only.
        std::vector<std::string> file = lines;
        file[static_cast<std::size_t>(row)] = Join(changed, ",");
        NumberChange c;
        c.line = row + 1;
        c.row = row;
        // A field with no header cell above it gets an empty column name.
        c.column = f < header.size() ? header[f] : std::string();
        c.text = text;
        c.bytes = Join(file, "\r\n");
        changes.push_back(std::move(c));
      }
    }
  }
  return changes;
}

}  // namespace test_support
