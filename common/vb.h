// Numeric conversions with the rounding rules the stored files and formulas were
// made with: round half to even for CInt/CLng/Round, Fix towards zero, Int
// towards minus infinity (the "0.000" form is in common/number.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/number.h"  // RoundHalfEven, Format000, RoundVia000

namespace common {

// Thrown when a conversion does not fit its integer type (the original runtime
// raised an overflow error there; we report it instead of wrapping).
class NumericOverflow : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

// CInt: 16-bit, halves to even. Throws NumericOverflow outside -32768..32767 or on NaN.
std::int16_t CInt(double x);

// CLng: 32-bit, halves to even. Throws NumericOverflow outside the 32-bit range or on NaN.
std::int32_t CLng(double x);

// Fix: whole part, towards zero.
double Fix(double x);

// Int: largest whole number not above x.
double Int(double x);

}  // namespace common
