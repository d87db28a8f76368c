/*
 * Converts doubles to whole numbers: CInt and CLng round half to even and then refuse values
 * outside their integer type.
 */
#include "common/vb.h"

#include <cmath>

#include "common/number.h"

namespace common {

std::int16_t CInt(double x) {
  double r = RoundHalfEven(x);
  // The range test is negated so that NaN, for which every comparison is false, also throws.
  if (!(r >= -32768.0 && r <= 32767.0))
    throw NumericOverflow("値が16ビット整数の範囲（-32768 から 32767）に収まりません");
  return static_cast<std::int16_t>(r);
}

std::int32_t CLng(double x) {
  double r = RoundHalfEven(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0))
    throw NumericOverflow("値が32ビット整数の範囲（-2147483648 から 2147483647）に収まりません");
  return static_cast<std::int32_t>(r);
}

double Fix(double x) { return std::trunc(x); }

double Int(double x) { return std::floor(x); }

}  // namespace common
