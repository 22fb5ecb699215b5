/*
 * Encodes and decodes, as plain bytes, the three kinds of message between ranks: batches of
 * Individuals to test, batches of test results, and the fixed-size report each rank sends before a
 * run. The two writers put down a header with a zero count, append items, and have Finish patch
 * the real count in at its offset. The decoders read into a local batch inside a try, turn a
 * ByteReadError into a sentence through Reason, and move the batch into out only when every check
 * passed, so out is left as it was on failure.
 */
#include "distribute/rank_messages.h"

#include <algorithm>
#include <utility>

#include "core/byte_io.h"

namespace kelvor::distribute {

namespace {

// Each kind of message starts with its own word, so that one is never read as the other.
constexpr uint32_t kWorkMagic = 0x4B575231;    // "KWR1"
constexpr uint32_t kResultMagic = 0x4B525331;  // "KRS1"
constexpr uint32_t kReportMagic = 0x4B525031;  // "KRP1"

// A slot (4) plus the 4-byte length of an empty Text32, the least an item can take, so NeedRecords
// can refuse a count the remaining bytes cannot hold.
constexpr size_t kMinWorkItemBytes = 4 + 4;
// Slot 4, status 1, fitness 8, depth 4, size 4, evaluations 8 and an empty store's length 4: 33
// bytes.
constexpr size_t kMinResultItemBytes = 4 + 1 + 8 + 4 + 4 + 8 + 4;
// Magic 4 + round 4 + shrinking 1 = 9, where WorkWriter's placeholder count sits.
constexpr size_t kCountOffset = 9;            // of the work header
// Magic 4 + round 4 + testNanoseconds 8 = 16.
constexpr size_t kResultCountOffset = 16;     // of the result header
// Magic, prepared flag, two digests and the reason's 16-bit length: 23 bytes, which leaves 233 for
// the reason in a 256-byte record.
constexpr size_t kReportHeaderBytes = 4 + 1 + 8 + 8 + 2;

// A failed read in the words of a batch's messages: which part it failed in, or the
// reader's own reason.
constexpr std::string_view kHeader = "the header";
std::string Reason(const ByteReadError& failure, std::string_view batch) {
  switch (failure.kind) {
    case ByteReadError::Kind::Truncated:
      // A Truncated read is told apart by the label its read was given: only reads labelled
      // kHeader count as a missing header.
      return std::string(batch) + (failure.what == kHeader ? " has no valid header" : " is cut short");
    case ByteReadError::Kind::TooMany:
      return std::string(batch) + " announces more of them than it holds";
    case ByteReadError::Kind::Invalid:
      break;
  }
  // Any other kind returns the reader's own text as it stands.
  return failure.what;
}

}  // namespace

WorkWriter::WorkWriter(uint32_t round, bool shrinking) {
  bytes_.U32(kWorkMagic);
  bytes_.U32(round);
  bytes_.U8(shrinking ? 1 : 0);
  bytes_.U32(0);  // the count, written by Finish
}

void WorkWriter::Add(uint32_t slot, std::string_view individual) {
  bytes_.U32(slot);
  bytes_.Text32(individual);
  ++count_;
}

std::string WorkWriter::Finish() {
  bytes_.PatchU32(kCountOffset, count_);
  return bytes_.Take();
}

bool DecodeWork(std::string_view message, WorkBatch& out, std::string& error) {
  constexpr std::string_view kBatch = "a batch of Individuals";
  ByteReader in(message);
  WorkBatch batch;
  try {
    if (in.U32(kHeader) != kWorkMagic) in.Fail(std::string(kBatch) + " has no valid header");
    batch.round = in.U32(kHeader);
    const uint8_t shrinking = in.U8(kHeader);
    // Only 0 and 1 are valid, so a stray byte here is refused instead of being read as true.
    if (shrinking > 1) in.Fail(std::string(kBatch) + " has no valid header");
    const uint32_t count = in.U32(kHeader);
    in.NeedRecords(count, kMinWorkItemBytes, "Individuals");
    batch.shrinking = shrinking == 1;
    // Safe to size before reading because NeedRecords has already checked the count against the
    // bytes left.
    batch.items.resize(count);
    for (WorkItem& item : batch.items) {
      item.slot = in.U32("an Individual");
      item.individual = in.Text32("an Individual");
    }
    // Bytes left over mean the count and the contents disagree, so the whole batch is refused.
    if (in.Remaining() != 0) in.Fail(std::string(kBatch) + " has bytes after its end");
  } catch (const ByteReadError& failure) {
    error = Reason(failure, kBatch);
    return false;
  }
  out = std::move(batch);
  return true;
}

ResultWriter::ResultWriter(uint32_t round, uint64_t testNanoseconds) {
  bytes_.U32(kResultMagic);
  bytes_.U32(round);
  bytes_.U64(testNanoseconds);
  bytes_.U32(0);  // the count, written by Finish
}

void ResultWriter::Add(const TestedItem& item) {
  bytes_.U32(item.slot);
  bytes_.U8(static_cast<uint8_t>(item.status));
  bytes_.F64(item.fitness);
  bytes_.I32(item.depth);
  bytes_.I32(item.size);
  bytes_.I64(item.evaluations);
  bytes_.Text32(item.store);
  ++count_;
}

std::string ResultWriter::Finish() {
  bytes_.PatchU32(kResultCountOffset, count_);
  return bytes_.Take();
}

bool DecodeResults(std::string_view message, ResultBatch& out, std::string& error) {
  constexpr std::string_view kBatch = "a batch of results";
  ByteReader in(message);
  ResultBatch batch;
  try {
    if (in.U32(kHeader) != kResultMagic) in.Fail(std::string(kBatch) + " has no valid header");
    batch.round = in.U32(kHeader);
    batch.testNanoseconds = in.U64(kHeader);
    const uint32_t count = in.U32(kHeader);
    in.NeedRecords(count, kMinResultItemBytes, "results");
    batch.items.resize(count);
    for (TestedItem& item : batch.items) {
      item.slot = in.U32("a result");
      const uint8_t status = in.U8("a result");
      item.fitness = in.F64("a result");
      item.depth = in.I32("a result");
      item.size = in.I32("a result");
      item.evaluations = in.I64("a result");
      item.store = in.Text32("a result");
      // The status is checked only after the whole item is read, so a record that is cut short
      // reports that instead; 0 to 3 are the known statuses.
      if (status > static_cast<uint8_t>(TestStatus::Unreadable)) in.Fail("a result has an unknown status");
      item.status = static_cast<TestStatus>(status);
      // Negative measures are refused only for Tested items; the other statuses carry no result.
      if (item.status == TestStatus::Tested && (item.depth < 0 || item.size < 0 || item.evaluations < 0))
        in.Fail("a result has a negative depth, size or evaluation count");
    }
    if (in.Remaining() != 0) in.Fail(std::string(kBatch) + " has bytes after its end");
  } catch (const ByteReadError& failure) {
    error = Reason(failure, kBatch);
    return false;
  }
  out = std::move(batch);
  return true;
}

std::string EncodeReport(const RankReport& report) {
  ByteWriter out;
  out.U32(kReportMagic);
  out.U8(report.prepared ? 1 : 0);
  out.U64(report.environmentDigest);
  out.U64(report.settingsDigest);
  // The reason is cut to fit: a 300-byte reason keeps its first 233 bytes.
  const size_t length = std::min(report.reason.size(), kRankReportBytes - kReportHeaderBytes);
  out.U16(static_cast<uint16_t>(length));
  out.Raw(std::string_view(report.reason).substr(0, length));
  std::string record = out.Take();
  // Padded with zero bytes to exactly kRankReportBytes, so every rank's record has one size.
  record.resize(kRankReportBytes, '\0');
  return record;
}

bool DecodeReport(std::string_view record, RankReport& out) {
  // Any other size is not a record; the padding after the reason is not checked.
  if (record.size() != kRankReportBytes) return false;
  ByteReader in(record);
  RankReport report;
  try {
    if (in.U32(kHeader) != kReportMagic) return false;
    const uint8_t prepared = in.U8(kHeader);
    if (prepared > 1) return false;
    report.prepared = prepared == 1;
    report.environmentDigest = in.U64(kHeader);
    report.settingsDigest = in.U64(kHeader);
    const uint16_t length = in.U16(kHeader);
    // A length beyond the record's remaining bytes fails the read, and the report is refused.
    report.reason.assign(in.Bytes(length, kHeader));
  } catch (const ByteReadError&) {
    return false;
  }
  out = std::move(report);
  return true;
}

}  // namespace kelvor::distribute
