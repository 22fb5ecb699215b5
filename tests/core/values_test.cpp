/*
 * Tests the value rules of the core: which texts count as true, how texts become numbers, which
 * texts are plain number texts, and how numbers are written with six decimals. The FastNumberTexts
 * fixture checks FormatNumber, RoundToSixDecimals, ToNumber, AtofValue and WholePartOfSixDecimals
 * against snprintf "%f", strtod and strtol. It draws random bit patterns, values of many scales,
 * near-ties and short decimal texts from a fixed seed. A last test switches the process to a
 * decimal-comma locale to show that the value rules do not follow it.
 */
#include "core/values.h"

#include "support/decimal_comma_locale.h"
#include "core/six_decimals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace kelvor {
namespace {

// Only the upper-case forms count. "true" and "yes" are neither true nor false, so BoolCode gives
// -1 for them, and "1.000000" is not read as a true-text.
TEST(Values, TruthAndBoolCodes) {
  struct Case {
    const char* text;
    bool isTrue;
    int boolCode;
  };
  for (const Case& c : {Case{"TRUE", true, 1}, {"1", true, 1}, {"T", true, 1}, {"YES", true, 1},
                        {"Y", true, 1}, {"FALSE", false, 0}, {"F", false, 0}, {"0", false, 0},
                        {"NO", false, 0}, {"N", false, 0}, {"true", false, -1}, {"1.000000", false, -1},
                        {"", false, -1}, {"yes", false, -1}}) {
    EXPECT_EQ(IsTrue(c.text), c.isTrue) << c.text;
    EXPECT_EQ(BoolCode(c.text), c.boolCode) << c.text;
  }
}

// True-texts read as 1. The other cases follow atof: leading whitespace is skipped and the longest
// numeric prefix is taken ("2.5abc" gives 2.5, "1e" gives 1), and hex, inf and nan are read.
TEST(Values, ToNumberFollowsAtof) {
  struct Case {
    const char* text;
    double value;
  };
  for (const Case& c : {Case{"TRUE", 1.0}, {"Y", 1.0}, {"FALSE", 0.0}, {"", 0.0}, {"1.000000", 1.0},
                        {"2.5abc", 2.5}, {"  -3e2x", -300.0}, {"+.5", 0.5}, {"0x10", 16.0},
                        {"1e", 1.0}, {"abc", 0.0}, {"\t7", 7.0}}) {
    EXPECT_DOUBLE_EQ(ToNumber(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::isinf(ToNumber("-inf")));
  EXPECT_TRUE(std::isnan(ToNumber("nan")));
  // AtofValue is the plain C rule: true-texts are not numbers.
  for (const Case& c : {Case{"TRUE", 0.0}, {"Y", 0.0}, {"1", 1.0}, {"-0.25", -0.25}, {"2.5abc", 2.5}, {" 4", 4.0}})
    EXPECT_DOUBLE_EQ(AtofValue(c.text), c.value) << c.text;
}

// Accepted texts are unsigned digits with an optional fraction that has digits on both sides of
// the point. An exponent is lower-case and must follow a fraction, so "2.5e10" passes while "1e5",
// "-3", ".5" and "2.5E3" do not.
TEST(Values, NumberTexts) {
  for (const char* text : {"3", "0", "3.000000", "2.5e10", "2.5e-3", "10.5e-2"}) EXPECT_TRUE(IsNumberText(text)) << text;
  for (const char* text : {"", "-3", "-1", ".5", "5.", "1.", "1e5", "e5", "2.5E3", "2.5e", "2.5e-", "1.2.3", "3 "})
    EXPECT_FALSE(IsNumberText(text)) << text;
}

// Like "%f", a tiny negative keeps its sign as "-0.000000" and large values are written out in
// full. ToWholeNumber reads a leading integer and gives 0 when there is none.
TEST(Values, Formats) {
  EXPECT_EQ(FormatNumber(3.0), "3.000000");
  EXPECT_EQ(FormatNumber(-0.0000004), "-0.000000");
  EXPECT_EQ(FormatNumber(1e20), "100000000000000000000.000000");
  EXPECT_EQ(FormatInteger(-2), "-2");
  EXPECT_EQ(ToWholeNumber(" -12abc"), -12);
  EXPECT_EQ(ToWholeNumber("x"), 0);
}

// The fast "%f" and read-back routines must give exactly what the C library gives.
class FastNumberTexts : public ::testing::Test {
 protected:
  // 400 bytes hold the longest "%f" text of any double: about 309 integer digits near 1e308, plus
  // a sign, a point and six decimals.
  static std::string Printf(double value) {
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, "%f", value);
    return std::string(buffer, static_cast<size_t>(n));
  }
  // Bitwise comparison tells 0.0 from -0.0, which == treats as equal; the callers handle NaNs
  // separately.
  static bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  // Checks formatting, the six-decimal round trip and its whole part for one value;
  // counts failures so that one broken region does not flood the log.
  void Check(double value) {
    const std::string expected = Printf(value);
    const std::string actual = FormatNumber(value);
    if (actual != expected && failures_++ < 10) ADD_FAILURE() << "%f of " << value << ": " << actual << " vs " << expected;
    // strtod of the "%f" text is the value rounded to six decimals, which makes it the reference
    // for the three read-back checks.
    const double readBack = std::strtod(expected.c_str(), nullptr);
    const double rounded = RoundToSixDecimals(value);
    if (!SameDouble(rounded, readBack) && !(std::isnan(rounded) && std::isnan(readBack)) && failures_++ < 10)
      ADD_FAILURE() << "round trip of " << expected;
    const double parsed = ToNumber(expected);
    if (!SameDouble(parsed, readBack) && !(std::isnan(parsed) && std::isnan(readBack)) && failures_++ < 10)
      ADD_FAILURE() << "ToNumber of " << expected;
    const double atof = AtofValue(expected);
    if (!SameDouble(atof, readBack) && !(std::isnan(atof) && std::isnan(readBack)) && failures_++ < 10)
      ADD_FAILURE() << "AtofValue of " << expected;
    if (WholePartOfSixDecimals(value) != std::strtol(expected.c_str(), nullptr, 10) && failures_++ < 10)
      ADD_FAILURE() << "whole part of " << expected;
  }
  // KELVOR_DIFFERENTIAL_SCALE=20 turns the quick default into the multi-million run.
  static int Cases(int base) {
    // An unset, zero or unreadable scale gives the base count; with 20, RandomBitPatterns runs
    // 2,000,000 cases.
    const char* scale = std::getenv("KELVOR_DIFFERENTIAL_SCALE");
    return base * (scale ? std::max(1, std::atoi(scale)) : 1);
  }
  int failures_ = 0;
  std::mt19937_64 random_{20240611};
};

TEST_F(FastNumberTexts, RandomBitPatterns) {
  for (int i = 0; i < Cases(100000); ++i) {
    // Every 64-bit pattern is some double, so NaNs, infinities, subnormals and huge values all
    // turn up.
    const uint64_t bits = random_();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    Check(value);
  }
  EXPECT_EQ(failures_, 0);
}

TEST_F(FastNumberTexts, RandomValuesOfEveryScale) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 40);
  // A unit value scaled by 2^-30 to 2^40 spans magnitudes from below 1e-9, where six decimals
  // round everything away, up to about 1.1e12.
  for (int i = 0; i < Cases(100000); ++i) Check(std::ldexp(unit(random_), exponent(random_)));
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 4503599627.370496 is 2^52 / 10^6 and 9007199254740992 is 2^53. Values such as 0.0000005 and
  // 0.0000025 are ties at the sixth decimal.
  for (double special : {0.0, -0.0, inf, -inf, nan, -nan, 4503599627.0, -4503599627.0,
                         std::nextafter(4503599627.0, 0.0), 4503599627.370496, 9007199254740992.0, 1e300,
                         -1e-300, 5e-324, 0.0000005, 0.0000015, 0.0000025, 2.5, 1e15, 123456789.123456789})
    Check(special);
  EXPECT_EQ(failures_, 0);
}

TEST_F(FastNumberTexts, ValuesNearRoundingTies) {
  std::uniform_int_distribution<int64_t> micros(-4000000000000000, 4000000000000000);
  std::uniform_int_distribution<int64_t> odd(-(int64_t{1} << 50), int64_t{1} << 50);
  for (int i = 0; i < Cases(25000); ++i) {
    // Half a millionth past a whole number of millionths, e.g. 1234 gives 0.0012345. The double
    // lies near the tie rather than on it, so both neighbours are checked as well.
    const double tie = (static_cast<double>(micros(random_)) + 0.5) / 1e6;
    Check(tie);
    Check(std::nextafter(tie, INFINITY));
    Check(std::nextafter(tie, -INFINITY));
    // odd / 128 times 10^6 is exactly n + 0.5: a true tie on the binary value.
    Check(static_cast<double>(odd(random_) * 2 + 1) / 128.0);
  }
  EXPECT_EQ(failures_, 0);
}

TEST_F(FastNumberTexts, ShortDecimalsReadLikeStrtod) {
  std::uniform_int_distribution<int> length(1, 17);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < Cases(100000); ++i) {
    std::string text = random_() % 2 ? "-" : "";
    const int digits = length(random_);
    // The point index runs from 0 to digits. At either end no point is written, so plain integers
    // are drawn too.
    const int point = static_cast<int>(random_() % static_cast<uint64_t>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + digit(random_));
    }
    const double expected = std::strtod(text.c_str(), nullptr);
    const double actual = ToNumber(text);
    // A text such as "1" is a true-text, and ToNumber must give exactly 1 for it.
    if (!(IsTrue(text) ? actual == 1.0 : SameDouble(actual, expected)) && failures_++ < 10)
      ADD_FAILURE() << "ToNumber of " << text;
  }
  EXPECT_EQ(failures_, 0);
  EXPECT_EQ(FormatInteger(LONG_MIN), "-9223372036854775808");
  EXPECT_EQ(FormatInteger(0), "0");
  // Out-of-range texts clamp to the int limits instead of wrapping.
  EXPECT_EQ(ToInt("99999999999"), INT_MAX);
  EXPECT_EQ(ToInt("-99999999999"), INT_MIN);
}

TEST(Values, NumbersIgnoreTheProcessLocale) {
  const testing::DecimalCommaLocale comma;
  // The ASSERT on the printed "1,500000" then proves that the C library really switched before the
  // value rules are checked.
  if (!comma.Use()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  // The C library reads and writes differently now; the value rules do not.
  char printed[32];
  std::snprintf(printed, sizeof printed, "%f", 1.5);
  ASSERT_EQ(std::string(printed), "1,500000");
  EXPECT_EQ(ToNumber("1.5e3"), 1500.0);
  EXPECT_EQ(ToNumber("  -2.25abc"), -2.25);
  EXPECT_EQ(AtofValue("0x10"), 16.0);
  EXPECT_EQ(FormatNumber(1e10), "10000000000.000000");
  EXPECT_EQ(FormatNumber(-1e20), "-100000000000000000000.000000");
  EXPECT_EQ(FormatFixed(0.25, 4), "0.2500");
  EXPECT_EQ(RoundToSixDecimals(1e10 / 3), 3333333333.333333);
}

}  // namespace
}  // namespace kelvor
