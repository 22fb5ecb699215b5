#include "core/values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvor {
namespace {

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
}

TEST(Values, NumberTexts) {
  for (const char* text : {"3", "0", "3.000000", "2.5e10", "2.5e-3", "10.5e-2"}) EXPECT_TRUE(IsNumberText(text)) << text;
  for (const char* text : {"", "-3", "-1", ".5", "5.", "1.", "1e5", "e5", "2.5E3", "2.5e", "2.5e-", "1.2.3", "3 "})
    EXPECT_FALSE(IsNumberText(text)) << text;
}

TEST(Values, Formats) {
  EXPECT_EQ(FormatNumber(3.0), "3.000000");
  EXPECT_EQ(FormatNumber(-0.0000004), "-0.000000");
  EXPECT_EQ(FormatNumber(1e20), "100000000000000000000.000000");
  EXPECT_EQ(FormatInteger(-2), "-2");
  EXPECT_EQ(ToWholeNumber(" -12abc"), -12);
  EXPECT_EQ(ToWholeNumber("x"), 0);
}

}  // namespace
}  // namespace kelvor
