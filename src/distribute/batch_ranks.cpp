/*
 * Carries a batch's runs between ranks. EncodeAssignment and DecodeAssignment take a run's index,
 * seed and optional checkpoint to a worker. EncodeSeedResult and DecodeSeedResult bring its
 * record, output and messages back, each reading its fields in the order they were written. A
 * worker in ServeBatch asks once, and after that each result it posts gets it the next run. On
 * rank 0, RemoteRuns::Poll drains incoming messages, matches each result to the run running_
 * records for that rank, delivers it to the queue and assigns the next claimed run.
 */
#include "distribute/batch_ranks.h"

#include <optional>
#include <utility>

#include "core/byte_io.h"
#include "distribute/rank_tags.h"
#include "experiment/run_events.h"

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
  ByteWriter out;
  out.U32(kAssignmentMagic);
  // The field order here must match DecodeAssignment's reads one for one; the checkpoint text
  // follows only when the flag byte is 1.
  out.U64(run.index);
  out.U32(seed);
  out.U8(run.resume ? 1 : 0);
  if (run.resume) out.Text32(WriteCheckpoint(*run.resume));
  return out.Take();
}

bool DecodeAssignment(std::string_view bytes, QueuedRun& run, uint32_t& seed, std::string& error) {
  constexpr std::string_view kHeader = "the assignment";
  ByteReader in(bytes);
  try {
    if (in.U32(kHeader) != kAssignmentMagic) in.Fail("not an assignment of a run");
    const uint64_t index = in.U64(kHeader);
    seed = in.U32(kHeader);
    const uint8_t resumes = in.U8(kHeader);
    if (resumes > 1) in.Fail("not an assignment of a run");
    run.index = static_cast<size_t>(index);
    run.resume.reset();
    if (resumes == 1) {
      const std::string_view checkpoint = in.Text32("its checkpoint");
      Checkpoint read;
      if (!ReadCheckpoint(checkpoint, read, error)) return false;
      run.resume = std::move(read);
    }
    // A message must end exactly where its last field does; trailing bytes fail like a bad header.
    if (in.Remaining() != 0) in.Fail("bytes after the assignment's end");
  } catch (const ByteReadError& failure) {
    if (failure.kind != ByteReadError::Kind::Truncated) error = failure.what;
    else error = failure.what == kHeader ? "not an assignment of a run" : "its checkpoint is cut short";
    return false;
  }
  return true;
}

std::string EncodeSeedResult(const SeedResult& result) {
  const BatchRecord& r = result.record;
  ByteWriter out;
  out.U32(kResultMagic);
  out.U64(result.index);
  out.I32(result.resumedAfter);
  out.U32(r.seed);
  out.U8(r.completed ? 1 : 0);
  out.Text32(r.status);
  out.Text32(StopReasonName(r.stoppedBy));  // by its name, as in the records
  out.I32(r.generations);
  out.I64(r.evaluations);
  out.F64(r.seconds);
  out.F64(r.bestFitness);
  out.I32(r.solutionGeneration);
  out.I64(r.solutionEvaluations);
  out.Text32(r.functionalList);
  out.Text32(result.output);
  out.U32(static_cast<uint32_t>(result.messages.size()));
  for (const std::string& message : result.messages) out.Text32(message);
  return out.Take();
}

bool DecodeSeedResult(std::string_view bytes, SeedResult& result, std::string& error) {
  constexpr std::string_view kRecord = "the result";
  ByteReader in(bytes);
  BatchRecord& r = result.record;
  try {
    if (in.U32(kRecord) != kResultMagic) in.Fail("not the result of a run");
    const uint64_t index = in.U64(kRecord);
    result.resumedAfter = in.I32(kRecord);
    r.seed = in.U32(kRecord);
    const uint8_t completed = in.U8(kRecord);
    if (completed > 1) in.Fail("not the result of a run");
    r.status = in.Text32(kRecord);
    const std::optional<StopReason> reason = StopReasonFromName(in.Text32(kRecord));
    if (!reason) in.Fail("not the result of a run");
    r.stoppedBy = *reason;
    r.generations = in.I32(kRecord);
    r.evaluations = in.I64(kRecord);
    r.seconds = in.F64(kRecord);
    r.bestFitness = in.F64(kRecord);
    r.solutionGeneration = in.I32(kRecord);
    r.solutionEvaluations = in.I64(kRecord);
    r.functionalList = in.Text32(kRecord);
    result.output = in.Text32(kRecord);
    const uint32_t messages = in.U32(kRecord);
    if (messages > kMaxMessages) in.Fail("not the result of a run");
    result.index = static_cast<size_t>(index);
    r.completed = completed == 1;
    result.messages.clear();
    for (uint32_t m = 0; m < messages; ++m) result.messages.emplace_back(in.Text32("its messages"));
    if (in.Remaining() != 0) in.Fail("bytes after the result's end");
  } catch (const ByteReadError& failure) {
    if (failure.kind != ByteReadError::Kind::Truncated) error = failure.what;
    else error = failure.what == kRecord ? "not the result of a run" : "its messages are cut short";
    return false;
  }
  return true;
}

void ServeBatch(RankGroup& ranks, const Environment& environment, const SeedRunSettings& settings,
                const std::atomic<int>& interrupts) {
  // The only request this rank makes; Poll answers each posted result with the next run.
  ranks.Post(0, kAskRunTag, {});
  std::string bytes;
  for (;;) {
    int from = 0;
    int tag = 0;
    bool released = false;
    if (!ranks.Next(from, tag, bytes, true, released)) {
      // A failed Next that is not a release is tried again; a release ends the worker.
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
    // Keeps from within 1 to Size() - 1, the ranks that running_ tracks and that take runs.
    if (from <= 0 || from >= ranks_.Size()) continue;
    const auto rank = static_cast<size_t>(from);
    // A result counts only from a rank that holds a run; its slot is freed before delivery, and
    // the same rank gets its next run below.
    if (tag == kRunResultTag && running_[rank] >= 0) {
      const auto index = static_cast<size_t>(running_[rank]);
      running_[rank] = -1;
      SeedResult result;
      std::string error;
      if (!DecodeSeedResult(message_, result, error)) {
        // A result that cannot be read is dropped whole, including any fields already decoded, and
        // becomes an error record.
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
  // Recorded before posting, so the result that comes back can be matched to this run by its rank
  // alone.
  running_[static_cast<size_t>(rank)] = static_cast<int64_t>(run->index);
  ranks_.Post(rank, kAssignRunTag, EncodeAssignment(*run, seeds_[run->index]));
}

}  // namespace kelvor::distribute
