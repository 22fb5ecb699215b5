/*
 * Checks the text helpers the pages use between numbers or file bytes and editable texts.
 * FormatDouble must read back to the same value through ReadLeadingDouble. ReadLeadingInt and
 * ReadLeadingDouble read only a leading number and give zero without one, while ParseWholeNumber
 * and ParseNumber accept only a text that is a number as a whole. FromBytes and ToBytes map single
 * bytes to characters and back, and MultiLineBytes remembers the line breaks shown by Show so that
 * Take can put them back.
 */
#include "ui/common/page_text.h"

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
  // Six decimals are used only when they read back exactly: 0.1234567 would show as 0.123457, so
  // the shortest exact text is used; 1e-7 would show as 0.000000, so it becomes "1e-07".
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDouble(c.value).toStdString(), c.text) << c.value;
    EXPECT_EQ(ReadLeadingDouble(FormatDouble(c.value)), c.value) << c.text;
  }
  // EXPECT_EQ cannot tell -0.0 from 0.0, so the sign bit is checked; NaN never equals itself, so
  // isnan is used.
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
  // The integer reader clamps to the int32 range while the double reads the full value; it stops
  // at the first character it cannot use, so "1e3" gives 1 and "0x10" gives 0. A too-large
  // exponent reads as infinity and a too-small one as 0.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadLeadingInt(QString::fromLatin1(c.text)), c.integer) << c.text;
    EXPECT_EQ(ReadLeadingDouble(QString::fromLatin1(c.text)), c.real) << c.text;
  }
}

TEST(FormatFixed, PadsLikePrintf) {
  // Width 5 pads "5.0" with two spaces; the width is a minimum, so 62.5 keeps all four characters
  // at width 3.
  EXPECT_EQ(FormatFixed(20, 3, 1), QStringLiteral("20.0"));
  EXPECT_EQ(FormatFixed(5, 5, 1), QStringLiteral("  5.0"));
  EXPECT_EQ(FormatFixed(62.5, 3, 1), QStringLiteral("62.5"));
}

TEST(Latin1Texts, EveryByteSurvivesAndWiderCharactersAreRefused) {
  std::string all;
  // All 256 byte values must survive; a character outside Latin-1 such as the euro sign makes
  // ToBytes return no value.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(ToBytes(FromBytes(all)), all);
  EXPECT_FALSE(ToBytes(QStringLiteral("x \u20ac y")).has_value());
}

TEST(MultiLineBytes, KeepsTheLineBreaksOfTheOriginal) {
  MultiLineBytes crlf;
  // Show gives the editor bare "\n" breaks and remembers CRLF; Take restores it, and lines added
  // in the editor get CRLF too.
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
  // An empty text has no break to copy, so Take falls back to CRLF.
  fresh.Show(std::string());
  EXPECT_EQ(fresh.Take(QStringLiteral("p\nq")), "p\r\nq");
}

TEST(MultiLineBytes, LinesNotEditedKeepTheirBreaksAndEditedOnesTakeTheBreakAtTheirPlace) {
  const struct {
    const char* edited;
    const char* bytes;
  } cases[] = {
      {"1\n2\n3\n4", "1\r2\n3\r\n4"},          // as shown
      {"1\n2x\n3\n4", "1\r2x\n3\r\n4"},        // one line changed
      {"1\nnew\n2\n3\n4", "1\rnew\r2\n3\r\n4"},  // a line inserted
      {"1\n3\n4", "1\r3\r\n4"},                // a line deleted
      {"1\n2\n3\n4\n5", "1\r2\n3\r\n4\r\n5"},   // a line appended
      {"0\n1\n2\n3\n4", "0\r1\r2\n3\r\n4"},     // a line put first
  };
  for (const auto& c : cases) {
    MultiLineBytes mixed;
    // The shown bytes have three different breaks, \r, \n and \r\n; for the inserted line, "new"
    // takes the \r at its place, and the old \r stays between it and 2.
    mixed.Show("1\r2\n3\r\n4");
    EXPECT_EQ(mixed.Take(QString::fromLatin1(c.edited)), c.bytes) << c.edited;
  }
  // The editor's own line separators count as line breaks; no-break spaces stay.
  MultiLineBytes editor;
  editor.Show("a\xa0" "b\nc");
  // The editor's paragraph and line separators both come back as "\n", the break of this text, and
  // U+00A0 returns to byte 0xA0.
  EXPECT_EQ(editor.Take(QStringLiteral("a\u00a0b\u2029c\u2028d")), "a\xa0" "b\nc\nd");
  EXPECT_FALSE(editor.Take(QStringLiteral("a\u20ac")).has_value());
}

TEST(ParseNumber, ReadsTheWholeTextAsANumberOfItsKind) {
  EXPECT_EQ(ParseWholeNumber(QStringLiteral(" -12 ")), -12);
  // An empty text gives 0 rather than no value.
  EXPECT_EQ(ParseWholeNumber(QString()), 0);
  EXPECT_EQ(ParseWholeNumber(QStringLiteral("2147483647")), 2147483647);
  EXPECT_EQ(ParseWholeNumber(QStringLiteral("-2147483648")), -2147483647 - 1);
  // Values past the int32 range, decimals, exponents, a lone sign and trailing letters are all
  // refused.
  for (const char* text : {"2147483648", "99999999999999999999999", "1.0", "1e3", "abc", "-", "12a"}) {
    EXPECT_FALSE(ParseWholeNumber(QString::fromLatin1(text)).has_value()) << text;
  }
  EXPECT_EQ(ParseNumber(QStringLiteral("1e-07")), 1e-7);
  EXPECT_EQ(ParseNumber(QStringLiteral(".5")), 0.5);
  EXPECT_EQ(ParseNumber(QStringLiteral("-inf")), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*ParseNumber(QStringLiteral("nan"))));
  // An exponent that underflows yields 0, while one that overflows is refused below.
  EXPECT_EQ(ParseNumber(QStringLiteral("1e-999")), 0.0);
  for (const char* text : {"1e999", "2.5%", "e5", ".", "1..2", "0x10", "five"}) {
    EXPECT_FALSE(ParseNumber(QString::fromLatin1(text)).has_value()) << text;
  }
}

}  // namespace
}  // namespace kelvor::ui
