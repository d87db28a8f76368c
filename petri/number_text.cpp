/*
 * Reads and writes the number texts of the net files without the user's locale. ParseDecimal
 * checks the characters itself, leaves the conversion to std::from_chars and applies the sign at
 * the end. The whole-number and float parsers round or narrow its result. FormatSingle searches
 * for the fewest digits that read back as the same float.
 */
#include "petri/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "common/vb.h"

namespace petri {

std::optional<double> ParseDecimal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // The sign is taken off here and put back at the end, so from_chars only ever sees an unsigned
  // number.
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The first character after the sign must be a digit or a point, so texts such as "e5" or "inf"
  // are refused before conversion.
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return std::nullopt;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  }
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // Text that from_chars did not consume is refused: "1.5.2" stops at the second point.
  if (res.ptr != text.data() + text.size()) return std::nullopt;
  // A range error with a negative exponent is underflow and reads as 0 ("1e-400" -> 0). Any other
  // range error is refused ("1e400").
  if (res.ec == std::errc::result_out_of_range) {
    const std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos || e + 1 >= text.size() || text[e + 1] != '-') return std::nullopt;
    v = 0;  // too small for a double
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

std::optional<std::int32_t> ParseWhole32(std::string_view text) {
  const std::optional<double> v = ParseDecimal(text);
  if (!v) return std::nullopt;
  const double r = common::RoundHalfEven(*v);
  // The bounds are checked on the rounded value, which is the value that gets cast.
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(r);
}

std::optional<std::int16_t> ParseWhole16(std::string_view text) {
  const std::optional<double> v = ParseDecimal(text);
  if (!v) return std::nullopt;
  const double r = common::RoundHalfEven(*v);
  if (r < -32768 || r > 32767) return std::nullopt;
  return static_cast<std::int16_t>(r);
}

std::optional<float> ParseSingle(std::string_view text) {
  const std::optional<double> v = ParseDecimal(text);
  if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(*v);
}

std::string FormatSingle(float value) {
  // Zero (also -0), NaN and infinities all write "0".
  if (value == 0 || !std::isfinite(value)) return "0";
  // The shortest text of at most seven significant digits that reads back as
  // the same float; seven digits when none does. So a text read and written
  // again stays as it is.
  char buf[48];
  for (int digits = 1; digits <= 7; ++digits) {
    // Example: 0.1f gives "0.1" at one digit, and that reads back as the same float, so the loop
    // stops there.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    const std::string text(buf, res.ptr);
    float back = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), back, std::chars_format::general);
    if ((parsed.ec == std::errc() && back == value) || digits == 7) return text;
  }
  // Never reached, because the seventh pass always returns.
  return "0";
}

std::string FormatWhole(std::int64_t value) {
  // 24 characters hold any int64, including the 20 of its minimum.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

}  // namespace petri
