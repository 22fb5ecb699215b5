#include "ui/page_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvor::ui {
namespace {

TEST(FormatDouble, SixDecimalsWhenTheyReadBackExactly_ElseTheShortestExactText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0.000000"},          {5, "5.000000"},         {0.01, "0.010000"},
      {-1.5, "-1.500000"},      {1e-7, "1e-07"},         {0.1234567, "0.1234567"},
      {123456.789, "123456.789000"}, {1.0 / 3, "0.3333333333333333"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDouble(c.value).toStdString(), c.text) << c.value;
    EXPECT_EQ(ReadLeadingDouble(FormatDouble(c.value)), c.value) << c.text;
  }
  EXPECT_TRUE(std::signbit(ReadLeadingDouble(FormatDouble(-0.0))));
  EXPECT_TRUE(std::isnan(ReadLeadingDouble(FormatDouble(std::nan("")))));
}

TEST(ReadLeadingNumber, TakesTheNumberAtTheStartAndZeroWithoutOne) {
  const struct {
    const char* text;
    int32_t integer;
    double real;
  } cases[] = {
      {"42", 42, 42},           {"  -7xyz", -7, -7},       {"+3", 3, 3},
      {"", 0, 0},               {"abc", 0, 0},             {"2.5", 2, 2.5},
      {"1e3", 1, 1000},         {"-.5e-1 rest", 0, -0.05}, {"0x10", 0, 0},
      {"99999999999", 2147483647, 99999999999.0},          {"-99999999999", -2147483647 - 1, -99999999999.0},
      {"1e999", 1, std::numeric_limits<double>::infinity()}, {"1e-999", 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadLeadingInt(QString::fromLatin1(c.text)), c.integer) << c.text;
    EXPECT_EQ(ReadLeadingDouble(QString::fromLatin1(c.text)), c.real) << c.text;
  }
}

TEST(FormatFixed, PadsLikePrintf) {
  EXPECT_EQ(FormatFixed(20, 3, 1), QStringLiteral("20.0"));
  EXPECT_EQ(FormatFixed(5, 5, 1), QStringLiteral("  5.0"));
  EXPECT_EQ(FormatFixed(62.5, 3, 1), QStringLiteral("62.5"));
}

TEST(Latin1Texts, EveryByteSurvivesAndWiderCharactersAreRefused) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(ToBytes(FromBytes(all)), all);
  EXPECT_FALSE(ToBytes(QStringLiteral("x \u20ac y")).has_value());
}

TEST(MultiLineBytes, KeepsTheLineBreaksOfTheOriginal) {
  MultiLineBytes crlf;
  const QString shown = crlf.Show("a\r\nb\r\n");
  EXPECT_EQ(shown, QStringLiteral("a\nb\n"));
  EXPECT_EQ(crlf.Take(shown), "a\r\nb\r\n");
  EXPECT_EQ(crlf.Take(QStringLiteral("a\nb\nc")), "a\r\nb\r\nc");

  MultiLineBytes bare;
  EXPECT_EQ(bare.Take(bare.Show("x\ny")), "x\ny");
  EXPECT_EQ(bare.Take(QStringLiteral("x\ny\nz")), "x\ny\nz");

  // Texts that mix line breaks come back unchanged as long as nobody edits them.
  MultiLineBytes mixed;
  EXPECT_EQ(mixed.Take(mixed.Show("1\r2\n3\r\n")), "1\r2\n3\r\n");

  // New texts get the line breaks the files have.
  MultiLineBytes fresh;
  fresh.Show(std::string());
  EXPECT_EQ(fresh.Take(QStringLiteral("p\nq")), "p\r\nq");
}

}  // namespace
}  // namespace kelvor::ui
