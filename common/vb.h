// Numeric conversions with the rounding rules the stored files and formulas were
// made with: round half to even for CInt/CLng/Round, Fix towards zero, Int
// towards minus infinity, and "0.000" formatting with halves away from zero.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace common {

// Thrown when a conversion does not fit its integer type (the original runtime
// raised an overflow error there; we report it instead of wrapping).
class NumericOverflow : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double x);

// Round to `digits` decimals, halves to even on the decimal value.
double RoundHalfEven(double x, int digits);

// CInt: 16-bit, halves to even. Throws NumericOverflow outside -32768..32767 or on NaN.
std::int16_t CInt(double x);

// CLng: 32-bit, halves to even. Throws NumericOverflow outside the 32-bit range or on NaN.
std::int32_t CLng(double x);

// Fix: whole part, towards zero.
double Fix(double x);

// Int: largest whole number not above x.
double Int(double x);

// Text of x with exactly three decimals, halves away from zero ("0.000").
std::string Format000(double x);

// Rounds to three decimals the way formatting with "0.000" and reading the
// text back does.
double RoundVia000(double x);

}  // namespace common
