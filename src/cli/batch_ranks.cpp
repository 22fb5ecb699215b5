/*
 * Encodes and decodes the messages that pass between rank 0 and the other ranks of a batch, and
 * runs both sides of the exchange. A worker rank in ServeBatch asks rank 0 for a run, waits for an
 * assignment, runs that seed and posts the result, which also asks for its next run. On rank 0,
 * RemoteRuns polls without blocking, hands each result to the RunQueue and claims the next run for
 * that rank. It keeps in running_ the run index each rank holds. Both message kinds are byte
 * strings built by Writer and read back by Reader, each starting with its own magic word and
 * refused if bytes remain after its last field.
 */
#include "cli/batch_ranks.h"

#include <bit>
#include <limits>
#include <utility>

namespace kelvor::cli {

namespace {

constexpr int kAskTag = RankGroup::kCommandTags;          // a rank is free for a run
constexpr int kAssignTag = RankGroup::kCommandTags + 1;   // rank 0 gives it one
constexpr int kResultTag = RankGroup::kCommandTags + 2;   // the run's result, and the ask for the next

// Each kind of message starts with its own word, so that one is never read as the other.
constexpr uint32_t kAssignmentMagic = 0x4B424131;  // "KBA1"
constexpr uint32_t kResultMagic = 0x4B425231;      // "KBR1"

// Messages a run sends back: a few lines; more is not a run's.
constexpr uint32_t kMaxMessages = 1000;

class Writer {
 public:
  void U8(uint8_t v) { Put(v, 1); }
  void U32(uint32_t v) { Put(v, 4); }
  void U64(uint64_t v) { Put(v, 8); }
  void I32(int32_t v) { Put(static_cast<uint32_t>(v), 4); }
  void I64(int64_t v) { Put(static_cast<uint64_t>(v), 8); }
  void F64(double v) { Put(std::bit_cast<uint64_t>(v), 8); }
  // A text is an 8-byte length followed by its raw bytes, with no terminator, so texts may hold
  // any byte.
  void Text(std::string_view text) {
    U64(text.size());
    bytes.append(text);
  }
  std::string bytes;

 private:
  // Writes the lowest byte first: 0x01020304 with count 4 appends 04 03 02 01; a count below 8
  // keeps only the low bytes.
  void Put(uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
};

// Reads what Writer wrote; every length is checked against the bytes left first.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool U8(uint8_t& v) { return Get(v, 1); }
  bool U32(uint32_t& v) { return Get(v, 4); }
  bool U64(uint64_t& v) { return Get(v, 8); }
  bool I32(int32_t& v) {
    uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool I64(int64_t& v) {
    uint64_t u = 0;
    if (!U64(u)) return false;
    v = static_cast<int64_t>(u);
    return true;
  }
  bool F64(double& v) {
    uint64_t u = 0;
    if (!U64(u)) return false;
    v = std::bit_cast<double>(u);
    return true;
  }
  bool Text(std::string_view& v) {
    uint64_t length = 0;
    // at_ never passes the end, so the subtraction cannot wrap; a length larger than the bytes
    // left fails before anything is taken.
    if (!U64(length) || length > bytes_.size() - at_) return false;
    // The view points into the buffer given to the constructor and is valid only while that buffer
    // lives.
    v = bytes_.substr(at_, static_cast<size_t>(length));
    at_ += static_cast<size_t>(length);
    return true;
  }
  bool Text(std::string& v) {
    std::string_view view;
    if (!Text(view)) return false;
    v = view;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  template <typename T>
  bool Get(T& value, int count) {
    // Fails without moving at_ when fewer than count bytes remain.
    if (bytes_.size() - at_ < static_cast<size_t>(count)) return false;
    uint64_t v = 0;
    for (int i = 0; i < count; ++i)
      v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at_ + static_cast<size_t>(i)])) << (8 * i);
    at_ += static_cast<size_t>(count);
    value = static_cast<T>(v);
    return true;
  }
  std::string_view bytes_;
  size_t at_ = 0;
};

// Stops a remote run only for Ctrl+C (or the signal mpirun passes on): rank 0 never asks
// another rank to stop a run midway.
const std::atomic<bool> kNeverStop{false};

}  // namespace

// Layout: magic, 8-byte run index, 4-byte seed, 1-byte resume flag, then the checkpoint text only
// when the flag is 1.
std::string EncodeAssignment(const QueuedRun& run, uint32_t seed) {
  Writer out;
  out.U32(kAssignmentMagic);
  out.U64(run.index);
  out.U32(seed);
  out.U8(run.resume ? 1 : 0);
  if (run.resume) out.Text(WriteCheckpoint(*run.resume));
  return std::move(out.bytes);
}

bool DecodeAssignment(std::string_view bytes, QueuedRun& run, uint32_t& seed, std::string& error) {
  Reader in(bytes);
  uint32_t magic = 0;
  uint64_t index = 0;
  uint8_t resumes = 0;
  // A flag above 1 is refused, so a damaged byte is never taken as a resume.
  if (!in.U32(magic) || magic != kAssignmentMagic || !in.U64(index) || !in.U32(seed) || !in.U8(resumes) ||
      resumes > 1) {
    error = "not an assignment of a run";
    return false;
  }
  run.index = static_cast<size_t>(index);
  // Cleared so that a QueuedRun used before does not keep an old checkpoint.
  run.resume.reset();
  if (resumes == 1) {
    std::string_view checkpoint;
    if (!in.Text(checkpoint)) {
      error = "its checkpoint is cut short";
      return false;
    }
    Checkpoint read;
    if (!ReadCheckpoint(checkpoint, read, error)) return false;
    run.resume = std::move(read);
  }
  if (!in.AtEnd()) {
    error = "bytes after the assignment's end";
    return false;
  }
  return true;
}

// The field order here must match DecodeSeedResult's field for field; the message count is sent as
// 32 bits.
std::string EncodeSeedResult(const SeedResult& result) {
  const BatchRecord& r = result.record;
  Writer out;
  out.U32(kResultMagic);
  out.U64(result.index);
  out.I32(result.resumedAfter);
  out.U32(r.seed);
  out.U8(r.completed ? 1 : 0);
  out.Text(r.status);
  out.Text(r.stoppedBy);
  out.I32(r.generations);
  out.I64(r.evaluations);
  out.F64(r.seconds);
  out.F64(r.bestFitness);
  out.I32(r.solutionGeneration);
  out.I64(r.solutionEvaluations);
  out.Text(r.functionalList);
  out.Text(result.output);
  out.U32(static_cast<uint32_t>(result.messages.size()));
  for (const std::string& message : result.messages) out.Text(message);
  return std::move(out.bytes);
}

bool DecodeSeedResult(std::string_view bytes, SeedResult& result, std::string& error) {
  Reader in(bytes);
  BatchRecord& r = result.record;
  uint32_t magic = 0;
  uint64_t index = 0;
  uint8_t completed = 0;
  uint32_t messages = 0;
  // A count above kMaxMessages is refused before any message is read. On failure, fields of the
  // record may already be partly overwritten.
  const bool read = in.U32(magic) && magic == kResultMagic && in.U64(index) && in.I32(result.resumedAfter) &&
                    in.U32(r.seed) && in.U8(completed) && completed <= 1 && in.Text(r.status) &&
                    in.Text(r.stoppedBy) && in.I32(r.generations) && in.I64(r.evaluations) && in.F64(r.seconds) &&
                    in.F64(r.bestFitness) && in.I32(r.solutionGeneration) && in.I64(r.solutionEvaluations) &&
                    in.Text(r.functionalList) && in.Text(result.output) && in.U32(messages) &&
                    messages <= kMaxMessages;
  if (!read) {
    error = "not the result of a run";
    return false;
  }
  // Index and flag are set only once every fixed field has been read.
  result.index = static_cast<size_t>(index);
  r.completed = completed == 1;
  result.messages.clear();
  for (uint32_t m = 0; m < messages; ++m) {
    std::string message;
    if (!in.Text(message)) {
      error = "its messages are cut short";
      return false;
    }
    result.messages.push_back(std::move(message));
  }
  if (!in.AtEnd()) {
    error = "bytes after the result's end";
    return false;
  }
  return true;
}

// One ask is posted at the start; after that each posted result is also the ask for the next run.
// Next blocks here, and the loop ends only when the rank is released.
void ServeBatch(RankGroup& ranks, const Environment& environment, const SeedRunSettings& settings,
                const std::atomic<int>& interrupts) {
  ranks.Post(0, kAskTag, {});
  std::string bytes;
  for (;;) {
    int from = 0;
    int tag = 0;
    bool released = false;
    if (!ranks.Next(from, tag, bytes, true, released)) {
      if (released) return;
      continue;
    }
    if (from != 0 || tag != kAssignTag) continue;  // nothing else is sent to this rank
    QueuedRun run;
    uint32_t seed = 0;
    std::string error;
    SeedResult result;
    if (DecodeAssignment(bytes, run, seed, error)) {
      // kNeverStop means only interrupts can stop the run early.
      result = RunSeed(environment, seed, settings, std::move(run.resume), kNeverStop, interrupts);
    } else {
      // Rank 0 knows which run it gave this rank, and reports it as one that failed.
      result.record.stoppedBy = "error";
      result.messages.push_back("rank " + std::to_string(ranks.Rank()) + " could not read its run: " + error);
    }
    // On a failed decode run.index is whatever QueuedRun holds by default; rank 0 replaces it with
    // the index it recorded.
    result.index = run.index;
    ranks.Post(0, kResultTag, EncodeSeedResult(result));
  }
}

// One slot per rank, -1 meaning no run is held; slot 0 is never used, as rank 0 is skipped when
// polling.
RemoteRuns::RemoteRuns(RankGroup& ranks, RunQueue& queue, const std::vector<uint32_t>& seeds)
    : ranks_(ranks), queue_(queue), seeds_(seeds), running_(static_cast<size_t>(ranks.Size()), -1) {}

void RemoteRuns::Poll() {
  int from = 0;
  int tag = 0;
  bool released = false;
  // Takes every message already waiting without blocking, then returns.
  while (ranks_.Next(from, tag, message_, false, released)) {
    if (from <= 0 || from >= ranks_.Size()) continue;
    const auto rank = static_cast<size_t>(from);
    // A result from a rank with no recorded run, or an ask from a rank still running, is skipped.
    // Otherwise the rank gets its next run: a result from rank 3 while running_[3] is 5 delivers
    // run 5, frees the slot and calls Assign(3).
    if (tag == kResultTag && running_[rank] >= 0) {
      const auto index = static_cast<size_t>(running_[rank]);
      running_[rank] = -1;
      SeedResult result;
      std::string error;
      if (!DecodeSeedResult(message_, result, error)) {
        result = SeedResult{};
        result.record.stoppedBy = "error";
        result.messages.push_back("rank " + std::to_string(from) + " sent a result that cannot be read: " + error);
      }
      // The run is the one this rank was given, whatever its answer says.
      result.index = index;
      // The seed too comes from rank 0's own list, not from the message.
      result.record.seed = seeds_[index];
      queue_.Deliver(std::move(result));
    } else if (tag != kAskTag || running_[rank] >= 0) {
      continue;
    }
    Assign(from);
  }
}

// Claim counts the run as held elsewhere until Deliver. When nothing is left, the slot stays -1
// and no message is sent.
void RemoteRuns::Assign(int rank) {
  std::optional<QueuedRun> run = queue_.Claim();
  if (!run) return;  // the rank waits for its release
  running_[static_cast<size_t>(rank)] = static_cast<int64_t>(run->index);
  ranks_.Post(rank, kAssignTag, EncodeAssignment(*run, seeds_[run->index]));
}

// Seeds of runs handed to ranks with no result back yet, in rank order.
std::vector<uint32_t> RemoteRuns::Outstanding() const {
  std::vector<uint32_t> seeds;
  for (const int64_t index : running_)
    if (index >= 0) seeds.push_back(seeds_[static_cast<size_t>(index)]);
  return seeds;
}

}  // namespace kelvor::cli
