#pragma once
// A batch spread over the ranks mpirun started: rank 0 hands out the runs one at a time
// as ranks become free, makes runs itself as well, and alone prints and writes; every
// other rank makes the runs it is given, each exactly as a local batch makes it.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/run_queue.h"
#include "distribute/rank_group.h"

namespace kelvor::distribute {

using experiment::QueuedRun;
using experiment::RunQueue;
using experiment::SeedResult;
using experiment::SeedRunSettings;

// The messages, apart from whatever carries them, so that their reading is checked
// without any process around: another process's bytes are input like a file's.
std::string EncodeAssignment(const QueuedRun& run, uint32_t seed);
bool DecodeAssignment(std::string_view bytes, QueuedRun& run, uint32_t& seed, std::string& error);
std::string EncodeSeedResult(const SeedResult& result);
bool DecodeSeedResult(std::string_view bytes, SeedResult& result, std::string& error);

// A rank other than 0: asks rank 0 for runs and makes them until rank 0 releases it.
void ServeBatch(RankGroup& ranks, const Environment& environment, const SeedRunSettings& settings,
                const std::atomic<int>& interrupts);

// Rank 0's side: gives every free rank the next run of the queue, and delivers what
// comes back to the queue, whose Take then returns it as if made here.
class RemoteRuns {
 public:
  RemoteRuns(RankGroup& ranks, RunQueue& queue, const std::vector<uint32_t>& seeds);
  // Takes whatever has arrived, without waiting.
  void Poll();

 private:
  void Assign(int rank);

  RankGroup& ranks_;
  RunQueue& queue_;
  const std::vector<uint32_t>& seeds_;
  std::vector<int64_t> running_;  // per rank: the index of its run, -1 for none
  std::string message_;
};

}  // namespace kelvor::distribute
