// The messages ranks exchange: what one side writes the other reads back, and a damaged
// or hostile message is refused without reading or allocating beyond it.
#include "distribute/rank_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kelvor::distribute {
namespace {

// Builds a work message for round 7 with the shrinking flag set and three items: slot 0, an empty
// Individual, and a slot near the top of the unsigned 32-bit range whose Individual holds a zero
// byte. The round trip must therefore carry lengths rather than stop at a terminator.
std::string SampleWork() {
  WorkWriter writer(7, true);
  writer.Add(0, "first");
  writer.Add(41, "");
  writer.Add(4000000000u, std::string("\0\xff\n", 3));
  return writer.Finish();
}

// Builds a results message for round 7 with a test time of 123456789 ns; the third item's fitness
// is the smallest subnormal double, which only an exact bit copy keeps.
std::string SampleResults() {
  ResultWriter writer(7, 123456789);
  writer.Add(TestedItem{3, TestStatus::Tested, 0.25, 4, 11, 240, "store bytes"});
  writer.Add(TestedItem{5, TestStatus::Interrupted, 0, 0, 0, 0, ""});
  writer.Add(TestedItem{9, TestStatus::Tested, std::numeric_limits<double>::denorm_min(), 1, 1, 0, ""});
  return writer.Finish();
}

TEST(RankMessages, WorkReadsBackAsWritten) {
  // The items are views into the message, which must outlive them.
  const std::string message = SampleWork();
  WorkBatch batch;
  std::string error;
  ASSERT_TRUE(DecodeWork(message, batch, error)) << error;
  EXPECT_EQ(batch.round, 7u);
  EXPECT_TRUE(batch.shrinking);
  ASSERT_EQ(batch.items.size(), 3u);
  EXPECT_EQ(batch.items[0].slot, 0u);
  EXPECT_EQ(batch.items[0].individual, "first");
  EXPECT_EQ(batch.items[1].slot, 41u);
  EXPECT_EQ(batch.items[1].individual, "");
  EXPECT_EQ(batch.items[2].slot, 4000000000u);
  EXPECT_EQ(batch.items[2].individual, std::string("\0\xff\n", 3));

  // An empty batch with the flag cleared also decodes, and the batch filled above is overwritten
  // rather than appended to.
  ASSERT_TRUE(DecodeWork(WorkWriter(1, false).Finish(), batch, error));
  EXPECT_FALSE(batch.shrinking);
  EXPECT_TRUE(batch.items.empty());
}

TEST(RankMessages, ResultsReadBackAsWritten) {
  const std::string message = SampleResults();
  ResultBatch batch;
  std::string error;
  ASSERT_TRUE(DecodeResults(message, batch, error)) << error;
  EXPECT_EQ(batch.round, 7u);
  EXPECT_EQ(batch.testNanoseconds, 123456789u);
  ASSERT_EQ(batch.items.size(), 3u);
  const TestedItem& first = batch.items[0];
  EXPECT_EQ(first.slot, 3u);
  EXPECT_EQ(first.status, TestStatus::Tested);
  EXPECT_EQ(first.fitness, 0.25);
  EXPECT_EQ(first.depth, 4);
  EXPECT_EQ(first.size, 11);
  EXPECT_EQ(first.evaluations, 240);
  EXPECT_EQ(first.store, "store bytes");
  EXPECT_EQ(batch.items[1].status, TestStatus::Interrupted);
  // Fitness travels bit for bit.
  EXPECT_EQ(batch.items[2].fitness, std::numeric_limits<double>::denorm_min());
}

// Every prefix of a valid message is refused, as is a valid one with a byte more.
TEST(RankMessages, CutOrLengthenedMessagesAreRefused) {
  std::string error;
  for (const std::string& message : {SampleWork(), SampleResults()}) {
    // Which decoder applies is found by comparing contents with a fresh SampleWork(), since the
    // loop variable is a copy of one of the two messages.
    const bool work = message == SampleWork();
    // n covers every prefix length, skips the intact length, and at size + 1 stands for the
    // message with one extra byte; each of these must be refused.
    for (size_t n = 0; n <= message.size() + 1; ++n) {
      if (n == message.size()) continue;
      const std::string damaged = n < message.size() ? message.substr(0, n) : message + 'x';
      WorkBatch batch;
      ResultBatch results;
      EXPECT_FALSE(work ? DecodeWork(damaged, batch, error) : DecodeResults(damaged, results, error))
          << (work ? "work" : "results") << " of " << n << " bytes";
    }
  }
}

TEST(RankMessages, HostileFieldsAreRefused) {
  struct Case {
    const char* what;
    bool work;
    size_t offset;
    std::string bytes;
    const char* reason;
  };
  // A four-byte field of large value, written over a count or length so that it promises far more
  // than the remaining bytes hold.
  const std::string huge("\xff\xff\xff\x7f", 4);
  const char* const negative = "a result has a negative depth, size or evaluation count";
  // Per these offsets, the work header is a four-byte magic and a round, then the one-byte
  // shrinking flag at 8 and the count at 9, followed by the first item's slot and length at 17. In
  // results the count stands at 16, and the first item's status byte is at 24, its fitness fills
  // 25 to 32, depth starts at 33, evaluations at 41 and the store length at 49.
  const Case cases[] = {
      {"work magic", true, 0, "XXXX", "a batch of Individuals has no valid header"},
      {"shrinking flag other than 0 or 1", true, 8, "\x02", "a batch of Individuals has no valid header"},
      {"work count beyond the bytes", true, 9, huge, "a batch of Individuals announces more of them than it holds"},
      {"an Individual's length beyond the bytes", true, 17, huge, "a batch of Individuals is cut short"},
      {"results magic", false, 0, "XXXX", "a batch of results has no valid header"},
      {"results count beyond the bytes", false, 16, huge, "a batch of results announces more of them than it holds"},
      {"an unknown status", false, 24, "\x04", "a result has an unknown status"},
      {"a negative depth", false, 33, std::string("\xff\xff\xff\xff", 4), negative},
      {"a negative evaluation count", false, 41, std::string("\0\0\0\0\0\0\0\x80", 8), negative},
      {"a store length beyond the bytes", false, 49, huge, "a batch of results is cut short"},
  };
  // Each case overwrites bytes in place at its offset and keeps the message length, so only the
  // hostile field differs from a valid message.
  for (const Case& c : cases) {
    std::string message = c.work ? SampleWork() : SampleResults();
    message.replace(c.offset, c.bytes.size(), c.bytes);
    std::string error;
    WorkBatch batch;
    ResultBatch results;
    EXPECT_FALSE(c.work ? DecodeWork(message, batch, error) : DecodeResults(message, results, error)) << c.what;
    // The reason must match exactly, which tells each refusal apart from a plain cut-short
    // message.
    EXPECT_EQ(error, c.reason) << c.what;
  }
}

// A report encodes to exactly kRankReportBytes for both a short reason and a 1000-character one;
// the long one is cut, and what decodes is a prefix of what was sent.
TEST(RankMessages, ReportsAreFixedRecordsWithTheirReasonCut) {
  const RankReport report{true, 0x0123456789abcdefull, 42, "cannot read x.kvx"};
  const std::string record = EncodeReport(report);
  ASSERT_EQ(record.size(), kRankReportBytes);
  RankReport back;
  ASSERT_TRUE(DecodeReport(record, back));
  EXPECT_TRUE(back.prepared);
  EXPECT_EQ(back.environmentDigest, report.environmentDigest);
  EXPECT_EQ(back.settingsDigest, 42u);
  EXPECT_EQ(back.reason, report.reason);

  const std::string longReason(1000, 'r');
  const std::string cut = EncodeReport(RankReport{false, 0, 0, longReason});
  ASSERT_EQ(cut.size(), kRankReportBytes);
  ASSERT_TRUE(DecodeReport(cut, back));
  EXPECT_FALSE(back.prepared);
  EXPECT_LT(back.reason.size(), kRankReportBytes);
  EXPECT_EQ(back.reason, longReason.substr(0, back.reason.size()));

  // A record one byte short is refused, as is one whose reason length, at bytes 21 and 22, is
  // overwritten with a large value.
  EXPECT_FALSE(DecodeReport(record.substr(1), back));
  std::string badLength = record;
  badLength[21] = '\xff';
  badLength[22] = '\xff';
  EXPECT_FALSE(DecodeReport(badLength, back));
}

// Fnv1a takes an optional running digest as its second argument; without one it starts from the
// 64-bit FNV-1a offset basis, which the empty input returns unchanged.
TEST(RankMessages, DigestsAreFnv1a) {
  EXPECT_EQ(Fnv1a(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(Fnv1a("a"), 0xaf63dc4c8601ec8cull);
  // Continuing a digest equals digesting the joined bytes.
  EXPECT_EQ(Fnv1a("bc", Fnv1a("a")), Fnv1a("abc"));
}

}  // namespace
}  // namespace kelvor::distribute
