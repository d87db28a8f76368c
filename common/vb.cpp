#include "common/vb.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace common {

namespace {

// |x| rounded to `digits` decimals, taken from its 15-significant-digit decimal
// form (the form the original runtime formatted and rounded from), returned as
// the whole number |x|·10^digits in decimal digits.
std::string ScaledDecimalDigits(double x, int digits, bool halfEven) {
  // to_chars is independent of the C locale, which Qt sets from the environment.
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x), std::chars_format::scientific, 14);
  *res.ptr = '\0';
  std::string mant;
  mant.push_back(buf[0]);
  mant.append(buf + 2, buf + 16);  // 15 significant digits
  int exp = std::atoi(std::strchr(buf, 'e') + 1);
  int keep = exp + 1 + digits;  // digits of the result before rounding position
  if (keep < 0) return "0";
  std::string kept;
  bool roundUp = false;
  if (keep >= static_cast<int>(mant.size())) {
    kept = mant + std::string(keep - mant.size(), '0');
  } else {
    kept = mant.substr(0, keep);
    char next = mant[keep];
    bool restNonZero = mant.find_first_not_of('0', keep + 1) != std::string::npos;
    if (next > '5' || (next == '5' && (!halfEven || restNonZero))) {
      roundUp = true;
    } else if (next == '5' && halfEven) {
      int last = kept.empty() ? 0 : kept.back() - '0';
      roundUp = (last % 2) == 1;
    }
  }
  if (kept.empty()) kept = "0";
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[i];
  }
  std::size_t nz = kept.find_first_not_of('0');
  return nz == std::string::npos ? "0" : kept.substr(nz);
}

std::string WithDecimals(const std::string& scaled, int digits) {
  std::string s = scaled;
  if (static_cast<int>(s.size()) <= digits) s.insert(0, digits + 1 - s.size(), '0');
  if (digits > 0) s.insert(s.size() - digits, ".");
  return s;
}

// Reads a plain decimal text ("-1.235") independently of the C locale.
double ParseDecimal(const std::string& text) {
  double v = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

}  // namespace

double RoundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  return std::nearbyint(x);  // the default rounding mode: to nearest, ties to even
}

double RoundHalfEven(double x, int digits) {
  if (!std::isfinite(x) || x == 0.0) return x;
  std::string text = WithDecimals(ScaledDecimalDigits(x, digits, true), digits);
  double v = ParseDecimal(text);
  return x < 0 ? -v : v;
}

std::int16_t CInt(double x) {
  double r = RoundHalfEven(x);
  if (!(r >= -32768.0 && r <= 32767.0)) throw NumericOverflow("value does not fit a 16-bit integer");
  return static_cast<std::int16_t>(r);
}

std::int32_t CLng(double x) {
  double r = RoundHalfEven(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw NumericOverflow("value does not fit a 32-bit integer");
  return static_cast<std::int32_t>(r);
}

double Fix(double x) { return std::trunc(x); }

double Int(double x) { return std::floor(x); }

std::string Format000(double x) {
  if (!std::isfinite(x) || x == 0.0) return "0.000";
  std::string scaled = ScaledDecimalDigits(x, 3, false);
  std::string text = WithDecimals(scaled, 3);
  if (x < 0 && scaled != "0") text.insert(text.begin(), '-');
  return text;
}

double RoundVia000(double x) { return ParseDecimal(Format000(x)); }

}  // namespace common
