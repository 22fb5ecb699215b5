#pragma once
// The messages of a run spread over several processes (ranks): rank 0 sends batches of
// Individuals to test, the other ranks send back what testing them gave. Both sides are
// plain bytes here, apart from whatever carries them, so that the format is checked
// without any process around. Numbers are little-endian (core/byte_io.h); every count
// and length is checked against the bytes left before anything is made for it, since a
// message from another process is input like any file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_io.h"
#include "core/fnv1a.h"

namespace kelvor::distribute {

// No rank sends or accepts a larger message; an Individual that would need one is
// tested by rank 0 itself.
inline constexpr size_t kMaxRankMessageBytes = size_t{1} << 30;

// ---- Rank 0 to a worker: Individuals to test ------------------------------------------

// One Individual of a batch: its population slot and its EncodeIndividual bytes.
struct WorkItem {
  uint32_t slot = 0;
  std::string_view individual;  // into the message it was read from
};
struct WorkBatch {
  uint32_t round = 0;  // echoed in the results, so that late results of a stopped round are known
  bool shrinking = false;
  std::vector<WorkItem> items;
};

// Builds a batch message item by item.
class WorkWriter {
 public:
  WorkWriter(uint32_t round, bool shrinking);
  void Add(uint32_t slot, std::string_view individual);
  size_t Size() const { return bytes_.Size(); }
  size_t Count() const { return count_; }
  // The finished message (the writer is spent).
  std::string Finish();

 private:
  ByteWriter bytes_;
  uint32_t count_ = 0;
};

bool DecodeWork(std::string_view message, WorkBatch& out, std::string& error);

// ---- A worker to rank 0: what the tests gave -----------------------------------------

enum class TestStatus : uint8_t {
  Tested = 0,
  Interrupted = 1,  // the run was stopping: no result
  OutOfMemory = 2,
  Unreadable = 3,  // the Individual's bytes did not decode
};

struct TestedItem {
  uint32_t slot = 0;
  TestStatus status = TestStatus::Tested;
  double fitness = 0;
  int32_t depth = 0;
  int32_t size = 0;
  int64_t evaluations = 0;
  // The Individual's attribute store as the test left it, as EncodeIndividual of an
  // Individual without a tree; into the message it was read from.
  std::string_view store;
};
struct ResultBatch {
  uint32_t round = 0;
  uint64_t testNanoseconds = 0;  // the worker's time testing this batch
  std::vector<TestedItem> items;
};

class ResultWriter {
 public:
  ResultWriter(uint32_t round, uint64_t testNanoseconds);
  void Add(const TestedItem& item);
  std::string Finish();

 private:
  ByteWriter bytes_;
  uint32_t count_ = 0;
};

bool DecodeResults(std::string_view message, ResultBatch& out, std::string& error);

// ---- Before a run: what each rank prepared -------------------------------------------

// Every rank reports this to rank 0, which runs only when all of them prepared the same
// environment with the same settings.
struct RankReport {
  bool prepared = false;
  uint64_t environmentDigest = 0;
  uint64_t settingsDigest = 0;
  std::string reason;  // why the rank could not prepare; cut to fit the record
};
inline constexpr size_t kRankReportBytes = 256;
// Always kRankReportBytes long, so that ranks can gather them as fixed records.
std::string EncodeReport(const RankReport& report);
bool DecodeReport(std::string_view record, RankReport& out);

}  // namespace kelvor::distribute
