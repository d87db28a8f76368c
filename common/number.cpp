/*
 * Converts numbers to and from the text forms of files and boxes with std::to_chars and
 * std::from_chars, so the C locale never enters. Fifteen-digit output starts from Significant15,
 * which splits a double into sign, digits and exponent; FormatNumber lays these out plainly or in
 * exponent form. The three-decimal paths go through ScaledDecimalDigits, which rounds the
 * fifteen-digit decimal text as a string of digits. WithDecimals and FromScaledDigits then turn
 * that string back into text or a double. The parsers trim blanks and then defer to the header's
 * ParseNumber.
 */
#include "common/number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace common {

namespace {

// The decimal form of a double: the value is digits[0].digits[1..] times ten to the power
// exponent, with the sign kept apart.
struct Decimal15 {
  bool negative = false;
  std::string digits;  // 1 to 15 significant digits, no trailing zeros (but "0" alone never occurs)
  int exponent = 0;    // of the first digit
};

// x (finite, not zero) correctly rounded to 15 significant digits. to_chars is
// independent of the C locale.
Decimal15 Significant15(double x) {
  char buf[40];
  // Precision 14 in scientific form gives one digit, a point and fourteen more digits: 1234.5
  // comes out as "1.23450000000000e+03", which trims to the digits "12345" with exponent 3.
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  Decimal15 d;
  d.negative = sci.front() == '-';
  if (d.negative) sci.remove_prefix(1);
  const std::size_t e = sci.find('e');
  d.digits += sci[0];
  d.digits += sci.substr(2, e - 2);
  // from_chars does not accept a leading '+', so the plus sign of the exponent is skipped before
  // reading.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), d.exponent);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Puts the point `digits` places from the right, first padding with zeros so that one digit stands
// before it: ("5", 3) becomes "0005" and then "0.005"; ("1235", 3) becomes "1.235".
std::string WithDecimals(const std::string& scaled, int digits) {
  std::string s = scaled;
  if (static_cast<int>(s.size()) <= digits) s.insert(0, static_cast<std::size_t>(digits + 1) - s.size(), '0');
  if (digits > 0) s.insert(s.size() - static_cast<std::size_t>(digits), ".");
  return s;
}

// Only space and tab count as blanks, so any other whitespace makes the text fail to parse.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<double> ParseNumberTrimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return ParseNumber(text);
}

namespace {

// Rounds before the range check: for 16 bits, "32767.4" gives 32767, but "32767.5" rounds to 32768
// and is refused; "2.5" gives 2.
template <class Whole>
std::optional<Whole> ParseWhole(std::string_view text) {
  const std::optional<double> v = ParseNumberTrimmed(text);
  if (!v) return std::nullopt;
  const double r = RoundHalfEven(*v);
  if (r < std::numeric_limits<Whole>::min() || r > std::numeric_limits<Whole>::max()) return std::nullopt;
  return static_cast<Whole>(r);
}

}  // namespace

std::optional<std::int32_t> ParseWhole32(std::string_view text) { return ParseWhole<std::int32_t>(text); }

std::optional<std::int16_t> ParseWhole16(std::string_view text) { return ParseWhole<std::int16_t>(text); }

std::optional<float> ParseSingle(std::string_view text) {
  const std::optional<double> v = ParseNumberTrimmed(text);
  // A magnitude beyond the largest float is refused rather than becoming infinity, while a tiny
  // one narrows towards zero.
  if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(*v);
}

std::string FormatSingle(float value) {
  if (value == 0 || !std::isfinite(value)) return "0";
  // The fewest significant digits, at most seven, whose text reads back as the
  // same float; seven when none does. So a text read and written again stays
  // as it is.
  char buf[48];
  int digits = 1;
  std::string_view sci;
  // Tries one significant digit, then two, and so on up to seven; sci keeps the last text tried,
  // which for 60290 is "6.029e+04" at four digits.
  for (; digits <= 7; ++digits) {
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
    sci = std::string_view(buf, static_cast<std::size_t>(res.ptr - buf));
    float back = 0;
    const auto parsed = std::from_chars(sci.data(), sci.data() + sci.size(), back, std::chars_format::general);
    if ((parsed.ec == std::errc() && back == value) || digits == 7) break;
  }
  // "-d.ddde+XX": the sign, the digits and the exponent of the first digit,
  // taken after the rounding (9.9999996 to seven digits is 1e+01).
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e = sci.find('e');
  std::string mantissa(1, sci[0]);
  // With one digit, to_chars writes no point ("6e+04"), so e is 1 and there is no fraction to
  // take.
  if (e > 2) mantissa.append(sci.substr(2, e - 2));
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  // For these exponents the general form with the same precision also chooses exponent form: it
  // switches below -4 or at the precision and above, and digits never exceeds seven.
  if (exponent < -4 || exponent >= 7) {
    // Exponent form ("1e-05", "1.5e+07"), as the general form writes it.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    return std::string(buf, res.ptr);
  }
  std::string out = negative ? "-" : "";
  // Example: the mantissa "6029" with exponent 4 needs five whole digits, so one zero is appended
  // to give "60290". The value 0.01 has exponent -2 and becomes "0." plus one zero plus "1".
  if (exponent >= 0) {
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (mantissa.size() <= whole) {
      out += mantissa;
      out.append(whole - mantissa.size(), '0');
    } else {
      out += mantissa.substr(0, whole);
      out += '.';
      out += mantissa.substr(whole);
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += mantissa;
  }
  return out;
}

std::string FormatNumber(double value, NumberForm form) {
  if (!std::isfinite(value)) throw NonFiniteNumber();
  if (value == 0) return "0";
  const Decimal15 d = Significant15(value);
  // DataFile keeps 0.00001 (exponent -5) plain, while ResultFile writes it as "1E-05".
  const int plainFrom = form == NumberForm::DataFile ? -5 : -4;
  std::string out;
  if (d.negative) out += '-';
  // Exponent form with at least two exponent digits: 1.5e15 gives "1.5E+15" and 1e-6 gives
  // "1E-06".
  if (d.exponent >= 15 || d.exponent < plainFrom) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'E';
    out += d.exponent < 0 ? '-' : '+';
    const int a = std::abs(d.exponent);
    if (a < 10) out += '0';
    out += std::to_string(a);
  } else if (d.exponent >= 0) {
    const std::size_t whole = static_cast<std::size_t>(d.exponent) + 1;
    if (d.digits.size() <= whole) {
      out += d.digits;
      out.append(whole - d.digits.size(), '0');
    } else {
      out += d.digits.substr(0, whole);
      out += '.';
      out += d.digits.substr(whole);
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  }
  return out;
}

std::string ScaledDecimalDigits(double x, int digits, bool halfEven) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x), std::chars_format::scientific, 14);
  *res.ptr = '\0';
  std::string mant;
  mant.push_back(buf[0]);
  mant.append(buf + 2, buf + 16);  // 15 significant digits
  int exp = 0;
  const char* e = buf;
  while (*e != 'e') ++e;
  ++e;
  if (*e == '+') ++e;
  std::from_chars(e, res.ptr, exp);
  // Example: for x = 1.2345 and digits 3, the digits are "123450000000000", exp is 0 and keep is
  // 4. "1234" is kept and the '5' decides: away from zero gives "1235", while half to even keeps
  // "1234" because 4 is even.
  const int keep = exp + 1 + digits;  // digits of the result before the rounding position
  // A negative keep means |x| is below a tenth of the last unit, such as 0.00009 for three
  // decimals (keep -1), so nothing is left.
  if (keep < 0) return "0";
  std::string kept;
  bool roundUp = false;
  if (keep >= static_cast<int>(mant.size())) {
    kept = mant + std::string(static_cast<std::size_t>(keep) - mant.size(), '0');
  } else {
    kept = mant.substr(0, static_cast<std::size_t>(keep));
    const char next = mant[static_cast<std::size_t>(keep)];
    const bool restNonZero = mant.find_first_not_of('0', static_cast<std::size_t>(keep) + 1) != std::string::npos;
    if (next > '5' || (next == '5' && (!halfEven || restNonZero))) {
      roundUp = true;
    } else if (next == '5' && halfEven) {
      const int last = kept.empty() ? 0 : kept.back() - '0';
      roundUp = (last % 2) == 1;
    }
  }
  // With keep 0 nothing is kept and the first digit alone decides: 0.0006 to three decimals has
  // next digit '6', so "0" rounds up to "1", which is 0.001.
  if (kept.empty()) kept = "0";
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[static_cast<std::size_t>(i)];
  }
  // Leading zeros left by the padding are dropped, and a result of only zeros is "0".
  const std::size_t nz = kept.find_first_not_of('0');
  return nz == std::string::npos ? "0" : kept.substr(nz);
}

double FromScaledDigits(const std::string& scaled, int digits) {
  const std::string text = WithDecimals(scaled, digits);
  double v = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

std::string Format000(double x) {
  if (!std::isfinite(x)) throw NonFiniteNumber();
  if (x == 0.0) return "0.000";
  const std::string scaled = ScaledDecimalDigits(x, 3, false);
  std::string text = WithDecimals(scaled, 3);
  // The sign is added only when something is left, so -0.0001 gives "0.000" rather than "-0.000".
  if (x < 0 && scaled != "0") text.insert(text.begin(), '-');
  return text;
}

double RoundVia000(double x) {
  if (!std::isfinite(x)) return 0.0;  // as before: callers guard their divisions
  const double v = FromScaledDigits(ScaledDecimalDigits(x, 3, false), 3);
  // The sign goes back only on a nonzero result, so a negative value that rounds away gives +0.
  return x < 0 && v != 0 ? -v : v;
}

std::string FormatWhole(long long value, int minDigits) {
  char buf[24];
  // Negating in unsigned arithmetic also reaches the magnitude of the lowest long long, which has
  // no positive long long counterpart.
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  const auto end = std::to_chars(buf, buf + sizeof buf, magnitude).ptr;  // 20 digits always fit
  std::string digits(buf, end);
  // The padding counts digits only, not the sign: (-5, 2) gives "05" and then "-05".
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

std::string FormatHex64(unsigned long long value) {
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, 16).ptr;  // at most 16 digits
  std::string digits(buf, end);
  // to_chars in base 16 writes lower-case digits without leading zeros, and the padding brings the
  // text to exactly sixteen digits.
  digits.insert(0, 16 - digits.size(), '0');
  return digits;
}

double RoundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  return std::nearbyint(x);  // the default rounding mode: to nearest, ties to even
}

double RoundHalfEven(double x, int digits) {
  if (!std::isfinite(x) || x == 0.0) return x;
  // Rounds the decimal text, not the binary value. 2.675 is held just below 2.675, yet its
  // fifteen-digit form is "2.67500000000000", so to two decimals the tie goes to the even
  // neighbour and gives 2.68.
  double v = FromScaledDigits(ScaledDecimalDigits(x, digits, true), digits);
  return x < 0 ? -v : v;
}

}  // namespace common
