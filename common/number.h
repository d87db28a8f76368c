// Numbers as the files and text boxes of both programs hold them, independent
// of the C locale (a Qt application takes it from the environment, so a
// comma-decimal locale would otherwise leak into files and boxes): parsing the
// plain number form, the fifteen-significant-digit form and the "0.000" form.
// Every writer and parser of a number in a file or a box goes through here.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace common {

// Thrown when a value that is not finite is to be written as a number: no
// text stands for it, and writing "0" or "inf" would corrupt the file.
class NonFiniteNumber : public std::domain_error {
 public:
  NonFiniteNumber() : std::domain_error("数値が無限大または非数です") {}
};

// Parses the number form of the files and boxes: optional sign, digits, a
// period, an exponent, with or without a leading zero ("-1.5", ".5", "2.",
// "1E-06"). Nothing else: no blanks, no "inf" or "nan", no hex, no comma.
// A value too small for a double reads as 0; one too large is refused.
// Defined here so the file readers, which call it for every number, inline it.
inline std::optional<double> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  }
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return std::nullopt;
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (res.ptr != text.data() + text.size()) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // Too small for a double: it reads as 0. Too large: refused.
    const std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos || e + 1 >= text.size() || text[e + 1] != '-') return std::nullopt;
    v = 0;
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// ParseNumber after dropping blanks and tabs around the text (a text box).
std::optional<double> ParseNumberTrimmed(std::string_view text);

// ParseNumberTrimmed rounded half to even into 32 or 16 bits; empty when the
// text is not a number or the value does not fit.
std::optional<std::int32_t> ParseWhole32(std::string_view text);
std::optional<std::int16_t> ParseWhole16(std::string_view text);
// ParseNumberTrimmed as a 32-bit float; empty when the value does not fit a float.
std::optional<float> ParseSingle(std::string_view text);

// A 32-bit float in plain decimals with at most seven significant digits,
// "." as decimal point, no thousands separator, no trailing zeros or point,
// "0" before the point below 1: 0 -> "0", -1 -> "-1", 0.01 -> "0.01",
// 1/3 -> "0.3333333", 10 -> "10", 60290 -> "60290". The fewest digits that
// read back as the same float are used. Exponent form ("1e-05", "1.5e+07")
// only below 0.0001 and from 10,000,000 in magnitude. Not finite values give "0".
std::string FormatSingle(float value);

// Where the fifteen-significant-digit form switches to the exponent form.
enum class NumberForm {
  DataFile,    // plain from 1E-05 to below 1E+15 ("0.00001", "1.5E-06")
  ResultFile,  // plain from 1E-04 to below 1E+15 ("0.0001", "1E-05"), as printf's %.15g
};

// A double with up to 15 significant digits, correctly rounded, a period as
// decimal separator, no trailing zeros and no point for whole values ("2",
// "2.5", "0.333333333333333"); the exponent form "1.5E+15" / "1E-06" outside
// the plain range of `form`. Zero (and -0) is "0". Throws NonFiniteNumber.
std::string FormatNumber(double value, NumberForm form = NumberForm::DataFile);

// A whole number in decimal digits, left-padded with zeros to at least
// `minDigits` digits after the sign ("005", "-05", "1234").
std::string FormatWhole(long long value, int minDigits = 1);

// A 64-bit value as exactly 16 lower-case hexadecimal digits ("00000000000000ff").
std::string FormatHex64(unsigned long long value);

// Text of x with exactly three decimals, halves away from zero, taken from its
// 15-significant-digit form ("0.000"). Throws NonFiniteNumber.
std::string Format000(double x);

// Rounds to three decimals the way formatting with "0.000" and reading the
// text back does. Non-finite values are returned as they are.
double RoundVia000(double x);

// |x| rounded to `digits` decimals from its 15-significant-digit decimal form,
// as the whole number |x|·10^digits in decimal digits ("0" when nothing is
// left); halves to even or away from zero. For finite x.
std::string ScaledDecimalDigits(double x, int digits, bool halfEven);

// Reads the digits of ScaledDecimalDigits back as |x| rounded to `digits` decimals.
double FromScaledDigits(const std::string& scaled, int digits);

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double x);

// Round to `digits` decimals, halves to even on the decimal value.
double RoundHalfEven(double x, int digits);

}  // namespace common
