// Number texts of the Petri-net files, independent of the user's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace petri {

// A decimal number: optional blanks around it, an optional sign, digits with
// an optional "." and an optional exponent. Empty for anything else and for
// values beyond the range of a double.
std::optional<double> ParseDecimal(std::string_view text);

// ParseDecimal rounded half to even into 32 or 16 bits; empty when the text is
// not a number or the value does not fit.
std::optional<std::int32_t> ParseWhole32(std::string_view text);
std::optional<std::int16_t> ParseWhole16(std::string_view text);
// ParseDecimal as a 32-bit float; empty when the value does not fit a float.
std::optional<float> ParseSingle(std::string_view text);

// A 32-bit float with at most seven significant digits, "." as decimal point,
// no trailing zeros or point, "0" before the point below 1: 0 -> "0",
// -1 -> "-1", 0.01 -> "0.01", 1/3 -> "0.3333333". The fewest digits that read
// back as the same float are used. Exponent form ("1e-05", "1.5e+07") below
// 0.0001 and from 10,000,000 in magnitude.
std::string FormatSingle(float value);

// A whole number in plain decimal.
std::string FormatWhole(std::int64_t value);

}  // namespace petri
