// The byte codec under the .kvx file, checkpoints and rank messages.
#include "core/byte_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvor {
namespace {

using Kind = ByteReadError::Kind;

// Runs read and returns the error it threw (a test failure when it threw none).
ByteReadError FailureOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const ByteReadError& failure) {
    return failure;
  }
  ADD_FAILURE() << "the read did not fail";
  return {};
}

// One of everything, in a fixed order, written and then read with the name of each field.
void WriteSample(ByteWriter& out) {
  out.U8(0xAB);
  out.U16(0xBEEF);
  out.U32(0x12345678);
  out.U64(0x0102030405060708ull);
  out.I32(-2);
  out.I64(std::numeric_limits<int64_t>::min());
  out.F64(-0.5);
  out.Text32("text");
  out.Raw("raw");
}

void ReadSample(ByteReader& in) {
  EXPECT_EQ(in.U8("u8"), 0xAB);
  EXPECT_EQ(in.U16("u16"), 0xBEEF);
  EXPECT_EQ(in.U32("u32"), 0x12345678u);
  EXPECT_EQ(in.U64("u64"), 0x0102030405060708ull);
  EXPECT_EQ(in.I32("i32"), -2);
  EXPECT_EQ(in.I64("i64"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(in.F64("f64"), -0.5);
  EXPECT_EQ(in.Text32("text32"), "text");
  EXPECT_EQ(in.Bytes(3, "raw"), "raw");
}

// Where each field of the sample starts, and its name.
struct Field {
  size_t at;
  const char* what;
};
const std::vector<Field> kSampleFields = {{0, "u8"},   {1, "u16"},  {3, "u32"},     {7, "u64"},  {15, "i32"},
                                          {19, "i64"}, {27, "f64"}, {35, "text32"}, {43, "raw"}, {46, nullptr}};

TEST(ByteIo, NumbersAreLittleEndianAndReadBackAsWritten) {
  ByteWriter out;
  WriteSample(out);
  const std::string bytes = out.Take();
  ASSERT_EQ(bytes.size(), 46u);
  EXPECT_EQ(bytes.substr(0, 15), std::string("\xAB\xEF\xBE\x78\x56\x34\x12\x08\x07\x06\x05\x04\x03\x02\x01", 15));
  EXPECT_EQ(bytes.substr(15, 4), "\xFE\xFF\xFF\xFF");
  EXPECT_EQ(bytes.substr(35, 8), std::string("\x04\0\0\0text", 8));

  ByteReader in(bytes);
  ReadSample(in);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(in.Position(), bytes.size());

  // A counting writer measures exactly what a real one writes.
  ByteWriter counter = ByteWriter::Counting();
  WriteSample(counter);
  EXPECT_EQ(counter.Size(), bytes.size());
  EXPECT_TRUE(counter.Take().empty());
}

TEST(ByteIo, DoublesKeepEveryBit) {
  for (const double v : {0.0, -0.0, 1e-310, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max()}) {
    ByteWriter out;
    out.F64(v);
    const std::string bytes = out.Take();
    ByteReader in(bytes);
    EXPECT_EQ(std::bit_cast<uint64_t>(in.F64("v")), std::bit_cast<uint64_t>(v));
  }
}

TEST(ByteIo, PatchedCountsReplaceTheirPlaceholder) {
  ByteWriter out;
  out.U8(1);
  out.U32(0);
  out.Text32("xy");
  out.PatchU32(1, 0xA1B2C3D4);
  EXPECT_EQ(out.Size(), 11u);
  EXPECT_EQ(out.Take(), std::string("\x01\xD4\xC3\xB2\xA1\x02\0\0\0xy", 11));
}

// Every cut of the sample fails inside the field it cuts, standing where that field
// starts (or, for a byte string, after its length), and reads nothing past the cut: each
// prefix lies in a buffer of exactly its size, so that the sanitizer sees any over-read.
TEST(ByteIo, EveryTruncationNamesTheFieldItCuts) {
  ByteWriter out;
  WriteSample(out);
  const std::string bytes = out.Take();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    const auto buffer = std::make_unique<char[]>(cut + 1);
    std::copy_n(bytes.data(), cut, buffer.get());
    ByteReader in(std::string_view(buffer.get(), cut));
    const ByteReadError failure = FailureOf([&] { ReadSample(in); });
    size_t field = 0;
    while (kSampleFields[field + 1].at <= cut) ++field;
    EXPECT_EQ(failure.kind, Kind::Truncated);
    EXPECT_EQ(failure.what, kSampleFields[field].what);
    EXPECT_EQ(failure.size, cut);
    const size_t textBody = kSampleFields[field].at + 4;  // a Text32 fails at its body once its length is read
    EXPECT_EQ(failure.at, failure.what == "text32" && cut >= textBody ? textBody : kSampleFields[field].at);
    EXPECT_LE(in.Position(), cut);
  }
}

TEST(ByteIo, CountsAreCheckedAgainstWhatIsLeft) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t most;
    bool fits;
  };
  // A count of 3 records of at least 4 bytes each, then what follows it.
  const std::string three("\x03\0\0\0", 4);
  const std::vector<Case> cases = {
      {"exactly room", three + std::string(12, 'x'), 10, true},
      {"one byte short", three + std::string(11, 'x'), 10, false},
      {"above the most", three + std::string(12, 'x'), 2, false},
      {"the largest count", std::string("\xFF\xFF\xFF\xFF", 4) + std::string(64, 'x'), 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader in(c.bytes);
    if (c.fits) {
      EXPECT_EQ(in.Count32("records", 4, c.most), 3u);
      continue;
    }
    const ByteReadError failure = FailureOf([&] { in.Count32("records", 4, c.most); });
    EXPECT_EQ(failure.kind, Kind::TooMany);
    EXPECT_EQ(failure.what, "records");
    EXPECT_EQ(failure.count, c.bytes[0] == '\x03' ? 3u : 0xFFFFFFFFu);
    EXPECT_EQ(failure.at, 4u);
  }

  // A count read elsewhere, checked where its records begin; no overflow near the top.
  ByteReader in(std::string_view("abcdefgh"));
  in.NeedRecords(2, 4, "pairs");
  in.NeedRecords(0, 4, "pairs");
  EXPECT_EQ(FailureOf([&] { in.NeedRecords(3, 3, "triples"); }).count, 3u);
  EXPECT_EQ(FailureOf([&] { in.NeedRecords(std::numeric_limits<uint64_t>::max(), 1, "bytes"); }).kind, Kind::TooMany);
  EXPECT_EQ(in.Position(), 0u);
}

// A length no bytes back is refused before anything is made for it.
TEST(ByteIo, AByteStringLongerThanWhatIsLeftIsRefused) {
  const std::string bytes("\xFF\xFF\xFF\xFFshort", 9);
  ByteReader in(bytes);
  const ByteReadError failure = FailureOf([&] { in.Text32("a name"); });
  EXPECT_EQ(failure.kind, Kind::Truncated);
  EXPECT_EQ(failure.what, "a name");
  EXPECT_EQ(failure.at, 4u);
  EXPECT_EQ(failure.size, 9u);
}

TEST(ByteIo, AFormatsOwnFailureCarriesItsReason) {
  ByteReader in(std::string_view("\x07\x00", 2));
  in.U8("kind");
  const ByteReadError failure = FailureOf([&] { in.Fail("kind 7 is unknown"); });
  EXPECT_EQ(failure.kind, Kind::Invalid);
  EXPECT_EQ(failure.what, "kind 7 is unknown");
  EXPECT_EQ(failure.at, 1u);
}

}  // namespace
}  // namespace kelvor
