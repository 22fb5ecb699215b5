#include "engine/fitness_cases.h"

#include <gtest/gtest.h>

#include "core/values.h"
#include "document/environment.h"

namespace kelvor {
namespace {

TargetRow Row(std::array<std::string, 6> args, std::string target) {
  TargetRow row;
  row.args = std::move(args);
  row.target = std::move(target);
  return row;
}

// Every reader gets the text a store is given and the number arithmetic reads, case by
// case and as columns, for the arguments the programs see and no more.
TEST(FitnessCases, TextsAndNumbersSideBySide) {
  Environment env;
  env.argumentCount = 2;
  env.targetRows = {Row({"1.5", "abc", "7", " ", " ", " "}, "-2"), Row({"1e3", "TRUE", "x", " ", " ", " "}, "0.25")};
  env.targetRows[0].argTypes[1] = DataType::String;
  env.targetRows[1].argTypes[1] = DataType::Boolean;  // only the first case's types count
  const FitnessCases cases(env);
  ASSERT_EQ(cases.Count(), 2u);
  EXPECT_EQ(cases.ArgumentCount(), 2);
  EXPECT_EQ(cases.ArgumentType(0), DataType::Number);
  EXPECT_EQ(cases.ArgumentType(1), DataType::String);
  EXPECT_EQ(cases.ArgumentText(0, 1), "abc");
  EXPECT_EQ(cases.ArgumentText(1, 0), "1e3");
  EXPECT_EQ(cases.ArgumentNumber(1, 0), ToNumber("1e3"));
  EXPECT_EQ(cases.ArgumentNumber(0, 1), ToNumber("abc"));
  EXPECT_EQ(cases.TargetText(1), "0.25");
  EXPECT_EQ(cases.TargetNumber(0), -2.0);
  EXPECT_EQ(cases.ArgumentColumn(0), (std::vector<double>{1.5, 1000.0}));
  EXPECT_EQ(cases.TargetColumn(), (std::vector<double>{-2.0, 0.25}));
  EXPECT_TRUE(cases.ArgumentColumn(2).empty());  // a column the programs do not see
}

TEST(FitnessCases, ArgumentCountStaysWithinTheNames) {
  struct Case {
    int32_t argumentCount;
    int expected;
  };
  for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{6, 6}, Case{7, 6}, Case{INT32_MAX, 6}}) {
    Environment env;
    env.argumentCount = c.argumentCount;
    const FitnessCases cases(env);
    EXPECT_EQ(cases.ArgumentCount(), c.expected) << c.argumentCount;
    EXPECT_EQ(cases.Count(), 0u);
    // Without a case every argument reads as a number.
    for (int n = 0; n < 6; ++n) EXPECT_EQ(cases.ArgumentType(n), DataType::Number);
  }
}

}  // namespace
}  // namespace kelvor
