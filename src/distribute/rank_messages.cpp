#include "distribute/rank_messages.h"

#include <algorithm>
#include <bit>

#include "distribute/message_bytes.h"

namespace kelvor::distribute {

namespace {

// Each kind of message starts with its own word, so that one is never read as the other.
constexpr uint32_t kWorkMagic = 0x4B575231;    // "KWR1"
constexpr uint32_t kResultMagic = 0x4B525331;  // "KRS1"
constexpr uint32_t kReportMagic = 0x4B525031;  // "KRP1"

constexpr size_t kWorkHeaderBytes = 4 + 4 + 1 + 4;
constexpr size_t kMinWorkItemBytes = 4 + 4;
constexpr size_t kResultHeaderBytes = 4 + 4 + 8 + 4;
constexpr size_t kMinResultItemBytes = 4 + 1 + 8 + 4 + 4 + 8 + 4;
constexpr size_t kCountOffset = 9;            // of the work header
constexpr size_t kResultCountOffset = 16;     // of the result header
constexpr size_t kReportHeaderBytes = 4 + 1 + 8 + 8 + 2;

}  // namespace

WorkWriter::WorkWriter(uint32_t round, bool shrinking) {
  Put(bytes_, kWorkMagic, 4);
  Put(bytes_, round, 4);
  Put(bytes_, shrinking ? 1 : 0, 1);
  Put(bytes_, 0, 4);  // the count, written by Finish
}

void WorkWriter::Add(uint32_t slot, std::string_view individual) {
  Put(bytes_, slot, 4);
  Put(bytes_, individual.size(), 4);
  bytes_.append(individual);
  ++count_;
}

std::string WorkWriter::Finish() {
  PutAt(bytes_, kCountOffset, count_);
  return std::move(bytes_);
}

bool DecodeWork(std::string_view message, WorkBatch& out, std::string& error) {
  MessageReader in(message);
  uint32_t magic = 0;
  uint8_t shrinking = 0;
  uint32_t count = 0;
  WorkBatch batch;
  if (message.size() < kWorkHeaderBytes || !in.U32(magic) || magic != kWorkMagic || !in.U32(batch.round) ||
      !in.U8(shrinking) || shrinking > 1 || !in.U32(count)) {
    error = "a batch of Individuals has no valid header";
    return false;
  }
  if (count > in.Remaining() / kMinWorkItemBytes) {
    error = "a batch of Individuals announces more of them than it holds";
    return false;
  }
  batch.shrinking = shrinking == 1;
  batch.items.resize(count);
  for (WorkItem& item : batch.items) {
    if (!in.U32(item.slot) || !in.Bytes(item.individual)) {
      error = "a batch of Individuals is cut short";
      return false;
    }
  }
  if (in.Remaining() != 0) {
    error = "a batch of Individuals has bytes after its end";
    return false;
  }
  out = std::move(batch);
  return true;
}

ResultWriter::ResultWriter(uint32_t round, uint64_t testNanoseconds) {
  Put(bytes_, kResultMagic, 4);
  Put(bytes_, round, 4);
  Put(bytes_, testNanoseconds, 8);
  Put(bytes_, 0, 4);  // the count, written by Finish
}

void ResultWriter::Add(const TestedItem& item) {
  Put(bytes_, item.slot, 4);
  Put(bytes_, static_cast<uint8_t>(item.status), 1);
  Put(bytes_, std::bit_cast<uint64_t>(item.fitness), 8);
  Put(bytes_, static_cast<uint32_t>(item.depth), 4);
  Put(bytes_, static_cast<uint32_t>(item.size), 4);
  Put(bytes_, static_cast<uint64_t>(item.evaluations), 8);
  Put(bytes_, item.store.size(), 4);
  bytes_.append(item.store);
  ++count_;
}

std::string ResultWriter::Finish() {
  PutAt(bytes_, kResultCountOffset, count_);
  return std::move(bytes_);
}

bool DecodeResults(std::string_view message, ResultBatch& out, std::string& error) {
  MessageReader in(message);
  uint32_t magic = 0;
  uint32_t count = 0;
  ResultBatch batch;
  if (message.size() < kResultHeaderBytes || !in.U32(magic) || magic != kResultMagic || !in.U32(batch.round) ||
      !in.U64(batch.testNanoseconds) || !in.U32(count)) {
    error = "a batch of results has no valid header";
    return false;
  }
  if (count > in.Remaining() / kMinResultItemBytes) {
    error = "a batch of results announces more of them than it holds";
    return false;
  }
  batch.items.resize(count);
  for (TestedItem& item : batch.items) {
    uint8_t status = 0;
    if (!in.U32(item.slot) || !in.U8(status) || !in.F64(item.fitness) || !in.I32(item.depth) || !in.I32(item.size) ||
        !in.I64(item.evaluations) || !in.Bytes(item.store)) {
      error = "a batch of results is cut short";
      return false;
    }
    if (status > static_cast<uint8_t>(TestStatus::Unreadable)) {
      error = "a result has an unknown status";
      return false;
    }
    item.status = static_cast<TestStatus>(status);
    if (item.status == TestStatus::Tested && (item.depth < 0 || item.size < 0 || item.evaluations < 0)) {
      error = "a result has a negative depth, size or evaluation count";
      return false;
    }
  }
  if (in.Remaining() != 0) {
    error = "a batch of results has bytes after its end";
    return false;
  }
  out = std::move(batch);
  return true;
}

std::string EncodeReport(const RankReport& report) {
  std::string out;
  out.reserve(kRankReportBytes);
  Put(out, kReportMagic, 4);
  Put(out, report.prepared ? 1 : 0, 1);
  Put(out, report.environmentDigest, 8);
  Put(out, report.settingsDigest, 8);
  const size_t length = std::min(report.reason.size(), kRankReportBytes - kReportHeaderBytes);
  Put(out, length, 2);
  out.append(report.reason, 0, length);
  out.resize(kRankReportBytes, '\0');
  return out;
}

bool DecodeReport(std::string_view record, RankReport& out) {
  if (record.size() != kRankReportBytes) return false;
  MessageReader in(record);
  uint32_t magic = 0;
  uint8_t prepared = 0;
  uint64_t length = 0;
  RankReport report;
  if (!in.U32(magic) || magic != kReportMagic || !in.U8(prepared) || prepared > 1 ||
      !in.U64(report.environmentDigest) || !in.U64(report.settingsDigest) || !in.Take(length, 2) ||
      length > in.Remaining())
    return false;
  report.prepared = prepared == 1;
  report.reason.assign(record.substr(kReportHeaderBytes, static_cast<size_t>(length)));
  out = std::move(report);
  return true;
}

}  // namespace kelvor::distribute
