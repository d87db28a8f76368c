// Variants of a data file with one number changed, for the tests that read
// every number of every file at values no program writes: a reader takes the
// file with usable values or refuses it naming its row and column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// What a number is changed to: 0, -1, ±1E+12, ±1E+308, the ends of 32 bits,
// a tiny fraction and the text "NaN".
const std::vector<std::string>& ExtremeNumberTexts();

struct NumberChange {
  std::int64_t line = 0;  // of the file, 1-based (the header is line 1)
  std::int32_t row = 0;   // data row, 1-based
  std::string column;     // the header cell of the field, UTF-8
  std::string text;       // the value put there
  std::string bytes;      // the whole file with the change
};

// For every unquoted field that reads as a number on data rows 1..rows of
// `bytes` (a CP932 CSV file with CR LF lines and a header line of quoted
// cells), each text of ExtremeNumberTexts in its place, one at a time.
std::vector<NumberChange> NumberChanges(const std::string& bytes, std::int32_t rows);

}  // namespace test_support
