/*
 * Tests the shared number helpers: FormatNumber in its data-file form and its result-file form,
 * zero-padded whole numbers, sixteen-digit hex, refusal of values that are not finite, strict
 * parsing of plain decimal text, the rounding 16-bit, 32-bit and single-precision readers, and
 * that formatted text parses back. Each case table pairs an input with the exact text or value
 * expected. Together they pin down the fifteen-significant-digit rounding and the point where each
 * form switches to exponent notation.
 */
#include "common/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Infinity and NaN are only used to check that formatting refuses them.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The output keeps fifteen significant digits, so 0.1 + 0.2 prints "0.3" and 783.41391234567891
// prints 783.413912345679. 123456789012345 has fifteen digits and stays plain, while 1e15 is the
// first case given in exponent form. At 0.00001 the data form is still plain but the result form
// writes "1E-05" with a two-digit exponent. -0.0 loses its sign.
TEST(Number, FifteenDigitFormsOfTheDataAndResultFiles) {
  struct Case {
    double value;
    const char* data;
    const char* result;
  } cases[] = {
      {2, "2", "2"},
      {-2.5, "-2.5", "-2.5"},
      {0.1 + 0.2, "0.3", "0.3"},
      {1.0 / 3, "0.333333333333333", "0.333333333333333"},
      {783.41391234567891, "783.413912345679", "783.413912345679"},
      {123456789012345, "123456789012345", "123456789012345"},
      {1e15, "1E+15", "1E+15"},
      {-2.5e21, "-2.5E+21", "-2.5E+21"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "0.00001", "1E-05"},  // where the two forms part
      {0.0000015, "1.5E-06", "1.5E-06"},
      {-0.0, "0", "0"},
  };
  for (const auto& c : cases) {
    // The streamed value names the failing case, and both forms are checked for each value.
    EXPECT_EQ(common::FormatNumber(c.value), c.data) << c.value;
    EXPECT_EQ(common::FormatNumber(c.value, common::NumberForm::ResultFile), c.result) << c.value;
  }
}

// digits is a minimum width, not a limit, so 1234 keeps all four digits at width 3. The minus sign
// comes before the zeros ("-05"). The long long minimum is included because it has no positive
// counterpart in the type.
TEST(Number, WholeNumbersArePaddedWithZeros) {
  const struct {
    long long value;
    int digits;
    const char* text;
  } cases[] = {{5, 3, "005"},
               {60, 3, "060"},
               {900, 3, "900"},
               {1234, 3, "1234"},
               {0, 1, "0"},
               {-5, 2, "-05"},
               {-9223372036854775807LL - 1, 1, "-9223372036854775808"}};
  for (const auto& c : cases) EXPECT_EQ(common::FormatWhole(c.value, c.digits), c.text) << c.value;
}

// The output is always sixteen lower-case hex digits, padded on the left with zeros, from 0 up to
// all bits set.
TEST(Number, Hex64IsSixteenLowerCaseDigits) {
  EXPECT_EQ(common::FormatHex64(0), "0000000000000000");
  EXPECT_EQ(common::FormatHex64(0xff), "00000000000000ff");
  EXPECT_EQ(common::FormatHex64(0x0123456789abcdefULL), "0123456789abcdef");
  EXPECT_EQ(common::FormatHex64(~0ULL), "ffffffffffffffff");
}

// All three formatters throw NonFiniteNumber for both infinities and for NaN rather than return
// text.
TEST(Number, WhatIsNotFiniteHasNoNumberForm) {
  for (double v : {kInf, -kInf, kNaN}) {
    EXPECT_THROW(common::FormatNumber(v), common::NonFiniteNumber);
    EXPECT_THROW(common::FormatNumber(v, common::NumberForm::ResultFile), common::NonFiniteNumber);
    EXPECT_THROW(common::Format000(v), common::NonFiniteNumber);
  }
}

// A bare leading or trailing dot, a sign, and either case of exponent are accepted. An
// underflowing "1e-400" reads as 0, but an overflowing "1e400" is refused. Commas, surrounding
// spaces, inf, nan, hex, a lone sign, a bare exponent, two dots and two signs all give nullopt.
TEST(Number, ParsesThePlainFormOnly) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"0.5", 0.5},          {".5", 0.5},           {"5.", 5.0},
      {"+1.25", 1.25},       {"-3", -3.0},          {"1E-06", 1e-6},
      {"2.5e+3", 2500.0},    {"1e-400", 0.0},       {"1e400", std::nullopt},
      {"0,5", std::nullopt}, {"", std::nullopt},    {" 1", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
      {"-", std::nullopt},   {"1e", std::nullopt},  {"1.2.3", std::nullopt},
      {"--1", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(common::ParseNumber(text), value) << text;
  // Only the trimmed variant strips spaces and tabs, and text of nothing but spaces is still
  // refused.
  EXPECT_EQ(common::ParseNumberTrimmed(" \t0.25 "), 0.25);
  EXPECT_EQ(common::ParseNumberTrimmed("  "), std::nullopt);
}

// The integer and single-precision readers of the net files: halves round to
// even, and a value past the type's range is refused rather than wrapped.
TEST(Number, WholeAndSingleReadersRoundAndRefuseWhatDoesNotFit) {
  // Halves go to the even neighbour: 2.5 gives 2 and -3.5 gives -4. 32767.5 rounds to 32768, which
  // is past the int16 maximum, so it is refused.
  EXPECT_EQ(common::ParseWhole16(" 2.5 "), std::int16_t{2});
  EXPECT_EQ(common::ParseWhole16("-3.5"), std::int16_t{-4});
  EXPECT_EQ(common::ParseWhole16("32767.4"), std::int16_t{32767});
  EXPECT_EQ(common::ParseWhole16("32767.5"), std::nullopt);
  EXPECT_EQ(common::ParseWhole16("-32768"), std::int16_t{-32768});
  // 2147483648 is one past the int32 maximum.
  EXPECT_EQ(common::ParseWhole32("2147483647"), std::int32_t{2147483647});
  EXPECT_EQ(common::ParseWhole32("2147483648"), std::nullopt);
  EXPECT_EQ(common::ParseWhole32("1,5"), std::nullopt);
  // 1e39 is above the largest float (about 3.4e38), so it is refused rather than turned into
  // infinity.
  EXPECT_EQ(common::ParseSingle("0.1"), 0.1f);
  EXPECT_EQ(common::ParseSingle("1e39"), std::nullopt);
  EXPECT_EQ(common::ParseSingle("x"), std::nullopt);
}

// Fifteen digits cannot always reproduce a double exactly, so the round trip is checked in two
// ways: the text must print the same again, and the value must agree to a relative 1e-14. The last
// value is subnormal.
TEST(Number, EveryFormattedValueParsesBackToTheSameDouble) {
  for (double v : {1.0 / 3, 2.0 / 3 * 1e-7, 123.456, -9.87654321e20, 0.1, 5e-324 * 1e10}) {
    const double back = *common::ParseNumber(common::FormatNumber(v));
    EXPECT_EQ(common::FormatNumber(back), common::FormatNumber(v));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}

}  // namespace
