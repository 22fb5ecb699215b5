#include "distribute/batch_ranks.h"

#include <bit>
#include <utility>

#include "distribute/message_bytes.h"
#include "experiment/run_events.h"
#include "distribute/rank_tags.h"

namespace kelvor::distribute {

using namespace kelvor::experiment;

namespace {

// Each kind of message starts with its own word, so that one is never read as the other.
constexpr uint32_t kAssignmentMagic = 0x4B424131;  // "KBA1"
constexpr uint32_t kResultMagic = 0x4B425231;      // "KBR1"

// Messages a run sends back: a few lines; more is not a run's.
constexpr uint32_t kMaxMessages = 1000;

// Stops a remote run only for Ctrl+C (or the signal mpirun passes on): rank 0 never asks
// another rank to stop a run midway.
const std::atomic<bool> kNeverStop{false};

}  // namespace

std::string EncodeAssignment(const QueuedRun& run, uint32_t seed) {
  std::string out;
  Put(out, kAssignmentMagic, 4);
  Put(out, run.index, 8);
  Put(out, seed, 4);
  Put(out, run.resume ? 1 : 0, 1);
  if (run.resume) PutBytes(out, WriteCheckpoint(*run.resume));
  return out;
}

bool DecodeAssignment(std::string_view bytes, QueuedRun& run, uint32_t& seed, std::string& error) {
  MessageReader in(bytes);
  uint32_t magic = 0;
  uint64_t index = 0;
  uint8_t resumes = 0;
  if (!in.U32(magic) || magic != kAssignmentMagic || !in.U64(index) || !in.U32(seed) || !in.U8(resumes) ||
      resumes > 1) {
    error = "not an assignment of a run";
    return false;
  }
  run.index = static_cast<size_t>(index);
  run.resume.reset();
  if (resumes == 1) {
    std::string_view checkpoint;
    if (!in.Bytes(checkpoint)) {
      error = "its checkpoint is cut short";
      return false;
    }
    Checkpoint read;
    if (!ReadCheckpoint(checkpoint, read, error)) return false;
    run.resume = std::move(read);
  }
  if (in.Remaining() != 0) {
    error = "bytes after the assignment's end";
    return false;
  }
  return true;
}

std::string EncodeSeedResult(const SeedResult& result) {
  const BatchRecord& r = result.record;
  std::string out;
  Put(out, kResultMagic, 4);
  Put(out, result.index, 8);
  Put(out, static_cast<uint32_t>(result.resumedAfter), 4);
  Put(out, r.seed, 4);
  Put(out, r.completed ? 1 : 0, 1);
  PutBytes(out, r.status);
  PutBytes(out, StopReasonName(r.stoppedBy));  // by its name, as in the records
  Put(out, static_cast<uint32_t>(r.generations), 4);
  Put(out, static_cast<uint64_t>(r.evaluations), 8);
  Put(out, std::bit_cast<uint64_t>(r.seconds), 8);
  Put(out, std::bit_cast<uint64_t>(r.bestFitness), 8);
  Put(out, static_cast<uint32_t>(r.solutionGeneration), 4);
  Put(out, static_cast<uint64_t>(r.solutionEvaluations), 8);
  PutBytes(out, r.functionalList);
  PutBytes(out, result.output);
  Put(out, result.messages.size(), 4);
  for (const std::string& message : result.messages) PutBytes(out, message);
  return out;
}

bool DecodeSeedResult(std::string_view bytes, SeedResult& result, std::string& error) {
  MessageReader in(bytes);
  BatchRecord& r = result.record;
  uint32_t magic = 0;
  uint64_t index = 0;
  uint8_t completed = 0;
  uint32_t messages = 0;
  // Texts are read as views first, then kept.
  const auto text = [&in](std::string& v) {
    std::string_view view;
    if (!in.Bytes(view)) return false;
    v = view;
    return true;
  };
  const auto reason = [&text](StopReason& v) {
    std::string name;
    if (!text(name)) return false;
    const std::optional<StopReason> known = StopReasonFromName(name);
    if (known) v = *known;
    return known.has_value();
  };
  const bool read = in.U32(magic) && magic == kResultMagic && in.U64(index) && in.I32(result.resumedAfter) &&
                    in.U32(r.seed) && in.U8(completed) && completed <= 1 && text(r.status) &&
                    reason(r.stoppedBy) && in.I32(r.generations) && in.I64(r.evaluations) && in.F64(r.seconds) &&
                    in.F64(r.bestFitness) && in.I32(r.solutionGeneration) && in.I64(r.solutionEvaluations) &&
                    text(r.functionalList) && text(result.output) && in.U32(messages) &&
                    messages <= kMaxMessages;
  if (!read) {
    error = "not the result of a run";
    return false;
  }
  result.index = static_cast<size_t>(index);
  r.completed = completed == 1;
  result.messages.clear();
  for (uint32_t m = 0; m < messages; ++m) {
    std::string message;
    if (!text(message)) {
      error = "its messages are cut short";
      return false;
    }
    result.messages.push_back(std::move(message));
  }
  if (in.Remaining() != 0) {
    error = "bytes after the result's end";
    return false;
  }
  return true;
}

void ServeBatch(RankGroup& ranks, const Environment& environment, const SeedRunSettings& settings,
                const std::atomic<int>& interrupts) {
  ranks.Post(0, kAskRunTag, {});
  std::string bytes;
  for (;;) {
    int from = 0;
    int tag = 0;
    bool released = false;
    if (!ranks.Next(from, tag, bytes, true, released)) {
      if (released) return;
      continue;
    }
    if (from != 0 || tag != kAssignRunTag) continue;  // nothing else is sent to this rank
    QueuedRun run;
    uint32_t seed = 0;
    std::string error;
    SeedResult result;
    if (DecodeAssignment(bytes, run, seed, error)) {
      result = RunSeed(environment, seed, settings, std::move(run.resume), kNeverStop, interrupts);
    } else {
      // Rank 0 knows which run it gave this rank, and reports it as one that failed.
      result.record.stoppedBy = StopReason::Error;
      result.messages.push_back("rank " + std::to_string(ranks.Rank()) + " could not read its run: " + error);
    }
    result.index = run.index;
    ranks.Post(0, kRunResultTag, EncodeSeedResult(result));
  }
}

RemoteRuns::RemoteRuns(RankGroup& ranks, RunQueue& queue, const std::vector<uint32_t>& seeds)
    : ranks_(ranks), queue_(queue), seeds_(seeds), running_(static_cast<size_t>(ranks.Size()), -1) {}

void RemoteRuns::Poll() {
  int from = 0;
  int tag = 0;
  bool released = false;
  while (ranks_.Next(from, tag, message_, false, released)) {
    if (from <= 0 || from >= ranks_.Size()) continue;
    const auto rank = static_cast<size_t>(from);
    if (tag == kRunResultTag && running_[rank] >= 0) {
      const auto index = static_cast<size_t>(running_[rank]);
      running_[rank] = -1;
      SeedResult result;
      std::string error;
      if (!DecodeSeedResult(message_, result, error)) {
        result = SeedResult{};
        result.record.stoppedBy = StopReason::Error;
        result.messages.push_back("rank " + std::to_string(from) + " sent a result that cannot be read: " + error);
      }
      // The run is the one this rank was given, whatever its answer says.
      result.index = index;
      result.record.seed = seeds_[index];
      queue_.Deliver(std::move(result));
    } else if (tag != kAskRunTag || running_[rank] >= 0) {
      continue;
    }
    Assign(from);
  }
}

void RemoteRuns::Assign(int rank) {
  std::optional<QueuedRun> run = queue_.Claim();
  if (!run) return;  // the rank waits for its release
  running_[static_cast<size_t>(rank)] = static_cast<int64_t>(run->index);
  ranks_.Post(rank, kAssignRunTag, EncodeAssignment(*run, seeds_[run->index]));
}

}  // namespace kelvor::distribute
