/*
 * Tests the numeric helpers that follow Visual Basic rules: rounding half to even, CInt and CLng
 * with their range checks and Japanese overflow text, truncation by Fix and flooring by Int, the
 * three-decimal text of Format000, and that none of these depend on the C locale's decimal point.
 */
#include "common/vb.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using namespace common;

// Ties go to the even neighbour, so 18.5 gives 18 and 19.5 gives 20. CInt rounds before it checks
// the range: -32768.5 rounds to -32768 and is accepted, while 32767.5 becomes 32768 and overflows.
// NaN overflows CLng. Fix truncates toward zero and Int floors.
TEST(VbNumerics, RoundHalfEvenAndIntegerConversions) {
  struct Case {
    double in;
    double out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {19.5, 20}, {18.5, 18}};
  for (auto c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
  EXPECT_EQ(CInt(32767.4), 32767);
  EXPECT_EQ(CInt(-32768.5), -32768);
  EXPECT_THROW(CInt(32767.5), NumericOverflow);
  EXPECT_THROW(CLng(std::nan("")), NumericOverflow);
  EXPECT_EQ(CLng(2147483647.0), 2147483647);
  EXPECT_EQ(Fix(-2.7), -2);
  EXPECT_EQ(Int(-2.7), -3);
  EXPECT_EQ(Fix(2.7), 2);
}

// The overflow's text reaches the user in the message of the action that failed.
TEST(VbNumerics, AnOverflowIsReportedInJapanese) {
  const auto what = [](auto convert) {
    try {
      convert();
    } catch (const NumericOverflow& e) {
      return std::string(e.what());
    }
    return std::string("no overflow");
  };
  EXPECT_EQ(what([] { CInt(40000); }), "値が16ビット整数の範囲（-32768 から 32767）に収まりません");
  EXPECT_EQ(what([] { CLng(3e9); }), "値が32ビット整数の範囲（-2147483648 から 2147483647）に収まりません");
}

// Format000 breaks ties away from zero (1.0005 gives "1.001"), and a small negative value prints
// "0.000" without a sign. The two-argument RoundHalfEven instead ties to even at the third
// decimal: 0.0125 gives 0.012 and 0.0135 gives 0.014.
TEST(VbNumerics, Format000RoundsHalfAwayFromZeroOnTheDecimalValue) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {{0.1234, "0.123"}, {0.6666, "0.667"},     {0.0005, "0.001"},  {1.0005, "1.001"},
               {2.0, "2.000"},    {0.0, "0.000"},        {-0.0004, "0.000"}, {-1.2345, "-1.235"},
               {0.9999, "1.000"}, {123.4564, "123.456"}, {1e-9, "0.000"}};
  for (auto c : cases) EXPECT_EQ(Format000(c.in), c.out) << c.in;
  EXPECT_DOUBLE_EQ(RoundVia000(0.1234), 0.123);
  EXPECT_DOUBLE_EQ(RoundHalfEven(0.0125, 3), 0.012);
  EXPECT_DOUBLE_EQ(RoundHalfEven(0.0135, 3), 0.014);
  EXPECT_DOUBLE_EQ(RoundHalfEven(-0.3335, 3), -0.334);
}

TEST(VbNumerics, DecimalTextIgnoresTheLocale) {
  // Qt sets the C locale from the environment; a decimal comma must not leak into stored numbers.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The string returned by setlocale may be overwritten by the next call, so it is copied before
  // the locale is switched. If no comma-decimal locale exists, the test is skipped with the locale
  // unchanged.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  EXPECT_EQ(Format000(0.1234), "0.123");
  EXPECT_DOUBLE_EQ(RoundVia000(0.6666), 0.667);
  EXPECT_DOUBLE_EQ(RoundHalfEven(0.0125, 3), 0.012);
  std::setlocale(LC_NUMERIC, saved.c_str());
}
